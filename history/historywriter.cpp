/*
 * Puts a HistoryWorker on a thread of its own: every public call only posts a job to m_mailbox and
 * returns, while run waits on the mailbox until a job comes or the next write is due, hands each
 * job to the worker and then lets it write. Shutdown stops the mailbox with a drain deadline,
 * joins the thread and returns what run left in m_unsaved as it ended.
 */
#include "historywriter.h"

#include <utility>

namespace vemba {

HistoryWriter::HistoryWriter(std::string path, Reports reports, Options options)
    : m_thread([this, path = std::move(path), reports = std::move(reports), options]() mutable {
          // The lambda owns its copies of path and reports, so the thread does not depend on the
          // constructor's arguments.
          run(std::move(path), std::move(reports), options);
      }) {}

HistoryWriter::~HistoryWriter() {
    Shutdown(DrainTime);
}

int64_t HistoryWriter::Record(HistoryLine line) {
    if (!HistoryLine::IsKnownState(line.state)) return 0;
    // Ids start at 1, leaving 0 free to mean nothing was kept.
    const int64_t id = ++m_lastId;
    m_mailbox.Post(PendingWrites::Append{id, std::move(line)});
    return id;
}

void HistoryWriter::SetState(int64_t id, int state) {
    // An id of 0 names a line Record did not keep, so there is nothing to change.
    if (id == 0 || !HistoryLine::IsKnownState(state)) return;
    m_mailbox.Post(PendingWrites::SetState{id, state});
}

void HistoryWriter::Clear(std::string peer) {
    m_mailbox.Post(PendingWrites::Clear{std::move(peer)});
}

void HistoryWriter::Recent(std::string peer, size_t count,
                           std::function<void(std::vector<HistoryLine>)> answer) {
    m_mailbox.Post(HistoryMailbox::Read{std::move(peer), count, std::move(answer)});
}

HistoryWriter::Unsaved HistoryWriter::Shutdown(Clock::duration drain) {
    // After a first Shutdown the thread is joined already, so later calls, the destructor's
    // included, just return the stored result.
    if (!m_thread.joinable()) return m_unsaved;
    m_mailbox.Stop(Clock::now() + drain);
    m_thread.join();
    return m_unsaved;
}

void HistoryWriter::run(std::string path, Reports reports, Options options) {
    HistoryWorker worker(std::move(path), std::move(reports), options);
    worker.Open();
    for (;;) {
        HistoryMailbox::Taken taken = m_mailbox.Wait(worker.NextWrite());
        for (HistoryMailbox::Job& job : taken.jobs) worker.Take(std::move(job));
        // Jobs taken together with the stop are handled before draining, so reads posted before
        // Shutdown are still answered.
        if (taken.stop) {
            drain(worker, taken.drainUntil);
            break;
        }
        worker.WriteIfDue(Clock::now());
    }
    m_unsaved = worker.Left();
}

// Nothing more comes in: write what waits, pausing after failures as always, until it is
// all stored or the next try would come too late.
void HistoryWriter::drain(HistoryWorker& worker, Clock::time_point until) {
    // With a 1 s drain, a retry due 1.2 s after the stop ends the loop with writes still queued,
    // and Left reports them.
    for (auto next = worker.NextWrite(); next && *next < until; next = worker.NextWrite()) {
        std::this_thread::sleep_until(*next);
        worker.WriteIfDue(Clock::now());
    }
}

}  // namespace vemba
