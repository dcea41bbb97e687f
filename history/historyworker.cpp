/*
 * Runs the history's work on one thread: Take turns each job into a pending write or an answered
 * read, and WriteIfDue commits a batch of pending writes through PendingWrites::CommitSome, with
 * failed and recovered keeping a growing pause between tries while the store fails. A read gets
 * the store's last lines with every pending write laid over them, so it sees writes not committed
 * yet. Open must come first: until it succeeds add keeps no write, and a read gets only the
 * overlay of an empty queue, which is empty. Appends dropped past maxWaiting are counted in
 * m_linesNotKept, reported once and then reset.
 */
#include "historyworker.h"

#include <algorithm>
#include <utility>

namespace vemba {

HistoryWorker::HistoryWorker(std::string path, Reports reports, Options options)
    : m_path(std::move(path)), m_reports(std::move(reports)), m_options(options) {}

void HistoryWorker::Open() {
    m_opened = m_store.Open(m_path);
    // SetBusyTimeout is only for an open store, so it is set only after a successful Open.
    if (m_opened) m_store.SetBusyTimeout(m_options.busyMs);
    // An empty string tells the caller the store opened.
    if (m_reports.opened) m_reports.opened(m_opened ? std::string() : m_store.Error());
}

void HistoryWorker::Take(HistoryMailbox::Job job) {
    if (auto* write = std::get_if<PendingWrites::Write>(&job)) {
        add(std::move(*write));
    } else {
        answer(std::get<HistoryMailbox::Read>(job));
    }
}

void HistoryWorker::add(PendingWrites::Write write) {
    if (!m_opened) return;
    // Once maxWaiting writes wait, every new write is dropped; only appends are counted, as those
    // are the lines the later report speaks of.
    if (m_pending.Size() >= m_options.maxWaiting) {
        if (std::holds_alternative<PendingWrites::Append>(write)) ++m_linesNotKept;
        return;
    }
    m_pending.Add(std::move(write));
}

void HistoryWorker::answer(const HistoryMailbox::Read& read) {
    std::vector<HistoryLine> stored;
    // A store that closed itself after a failed rollback is read again once a batch reopens it.
    if (m_opened && m_store.IsOpen() && !m_pending.Clears(read.peer)) {
        stored = m_store.Last(read.peer, read.count);
    }
    read.answer(m_pending.Overlay(read.peer, std::move(stored), read.count));
}

std::optional<HistoryWorker::Clock::time_point> HistoryWorker::NextWrite() const {
    if (m_pending.Empty()) return std::nullopt;
    // time_point::min() means due now; during a pause, the moment the pause ends.
    return m_failing ? m_nextTry : Clock::time_point::min();
}

void HistoryWorker::WriteIfDue(Clock::time_point now) {
    if (m_pending.Empty() || (m_failing && now < m_nextTry)) return;
    if (!writeBatch()) {
        failed(now);
    } else if (m_failing) {
        // The recovery report names the dropped lines; the slow-store report below is given only
        // once the queue is fully drained.
        recovered();
    } else if (m_linesNotKept > 0 && m_pending.Empty()) {
        // Lines came faster than the store took them, without it failing.
        if (m_reports.problem) {
            m_reports.problem(std::to_string(m_linesNotKept) +
                              " chat lines came faster than the history could store them and "
                              "were not kept.");
        }
        m_linesNotKept = 0;
    }
}

bool HistoryWorker::writeBatch() {
    if (!m_store.IsOpen()) {
        // Reopens a store that closed itself after a failed rollback; a failed reopen counts as a
        // failed batch and starts or lengthens the pause.
        if (!m_store.Open(m_path)) return false;
        m_store.SetBusyTimeout(m_options.busyMs);
    }
    return m_pending.CommitSome(m_store, m_options.batchWrites, m_options.batchTime);
}

void HistoryWorker::failed(Clock::time_point now) {
    if (!m_failing) {
        m_failing = true;
        // With the defaults, pauses run 100, 200, 400, 800, 1600 ms and then stay at 2000 ms.
        m_pause = m_options.firstRetry;
        if (m_reports.problem) {
            m_reports.problem(
                "Chat lines cannot be saved for now; they wait in memory and are saved as "
                "soon as that works again. " +
                m_store.Error());
        }
    } else {
        m_pause = std::min(m_pause * 2, m_options.lastRetry);
    }
    m_nextTry = now + m_pause;
}

void HistoryWorker::recovered() {
    m_failing = false;
    if (!m_reports.problem) return;
    if (m_linesNotKept == 0) {
        m_reports.problem("Chat lines are saved again, the ones that waited included.");
    } else {
        m_reports.problem("Chat lines are saved again, but " + std::to_string(m_linesNotKept) +
                          " lines that came while " + std::to_string(m_options.maxWaiting) +
                          " changes waited were not kept.");
    }
    m_linesNotKept = 0;
}

HistoryWorker::Unsaved HistoryWorker::Left() const {
    Unsaved left;
    // Unsaved lines are the appends still queued plus those dropped past maxWaiting; SetState and
    // Clear writes are not counted.
    left.lines = m_pending.Lines() + m_linesNotKept;
    if (left.lines > 0) left.error = m_store.Error();
    return left;
}

}  // namespace vemba
