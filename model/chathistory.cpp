/*
 * Connects the GUI to a HistoryWriter: the writer is made when keeping is switched on and a path
 * is known, and records, state changes, clears and reads are passed on to it. Its answers come on
 * the history's thread and are turned into calls on the GUI thread through m_answers.CallAfter.
 * Each read is kept in m_waiting under a running number, so an answer is handed on once at most,
 * and dropped when its entry is gone. A failed opening and lines left unsaved at Close go to
 * report, which writes to stderr when no report callback is set.
 */
#include "chathistory.h"

#include <wx/msgout.h>

#include <utility>

namespace vemba {

namespace {

// Any state other than these two is shown as Unknown.
PastLine::Verdict VerdictOf(int state) {
    switch (state) {
        case HistoryLine::Delivered:
            return PastLine::Verdict::Delivered;
        case HistoryLine::NotDelivered:
            return PastLine::Verdict::NotDelivered;
    }
    return PastLine::Verdict::Unknown;
}

}  // namespace

ChatHistory::ChatHistory() = default;

ChatHistory::~ChatHistory() {
    Close();
}

void ChatHistory::SetKeeping(bool keep) {
    m_keep = keep;
    // Turning keeping off leaves a writer that exists running.
    if (keep) openIfNeeded();
}

// One attempt a run: a file that could not be opened is reported once and left alone. The
// opening (and its integrity check) runs on the store's thread, off the way to the first
// window.
void ChatHistory::openIfNeeded() {
    // A writer that failed to open is kept along with m_openFailed, so no second attempt is made
    // until Close resets both.
    if (m_writer || m_path.empty()) return;
    // The number lets opened ignore a report from a writer made before the latest one.
    const unsigned opening = ++m_opening;
    HistoryWriter::Reports reports;
    // wxEvtHandler::CallAfter may be called from any thread.
    reports.opened = [this, opening](const std::string& error) {
        m_answers.CallAfter([this, opening, error] { opened(opening, error); });
    };
    reports.problem = [this](const std::string& text) {
        m_answers.CallAfter([this, text] { report(wxString::FromUTF8(text)); });
    };
    m_writer = std::make_unique<HistoryWriter>(m_path, std::move(reports));
}

void ChatHistory::opened(unsigned opening, const std::string& error) {
    // Reports from an earlier opening and successful openings are ignored.
    if (opening != m_opening || error.empty()) return;
    m_openFailed = true;
    report(wxString::Format("Chat history is not kept this time: %s", wxString::FromUTF8(error)));
}

int64_t ChatHistory::Record(const wxString& peer, zolt::HostId host, bool outgoing,
                            const wxString& text, time_t when) {
    if (!IsKeeping()) return 0;
    HistoryLine line;
    line.peer = peer.utf8_string();
    line.address = host;
    line.outgoing = outgoing;
    line.time = when;
    line.text = text.utf8_string();
    return m_writer->Record(std::move(line));
}

void ChatHistory::Recent(const wxString& peer, wxEvtHandler& receiver, ShowLines show) {
    if (!IsKeeping()) {
        // When not keeping, the read is answered at once, with no lines.
        show({});
        return;
    }
    const uint64_t read = ++m_lastRead;
    m_waiting[read] = Waiting{&receiver, std::move(show)};
    m_writer->Recent(peer.utf8_string(), RecentLines, [this, read](std::vector<HistoryLine> lines) {
        // Lines are moved into the GUI-thread call, and the read's number finds its receiver
        // there.
        m_answers.CallAfter([this, read, lines = std::move(lines)] { answered(read, lines); });
    });
}

void ChatHistory::answered(uint64_t read, const std::vector<HistoryLine>& lines) {
    const auto waiting = m_waiting.find(read);
    if (waiting == m_waiting.end()) return;
    Waiting found = std::move(waiting->second);
    m_waiting.erase(waiting);
    // Only an entry with a receiver is shown.
    if (found.receiver) found.show(lines);
}

void ChatHistory::Conversation(const wxString& peer, wxEvtHandler& receiver,
                               ShowConversation show) {
    Recent(peer, receiver, [show = std::move(show)](const std::vector<HistoryLine>& lines) {
        std::vector<PastLine> shown;
        shown.reserve(lines.size());
        for (const HistoryLine& line : lines) {
            // Text is converted with its explicit length, so embedded NULs survive.
            shown.push_back(PastLine{wxString::FromUTF8(line.text.data(), line.text.size()),
                                     line.outgoing, static_cast<time_t>(line.time),
                                     VerdictOf(line.state)});
        }
        show(shown);
    });
}

void ChatHistory::SetState(int64_t id, HistoryLine::State state) {
    if (id != 0 && IsKeeping()) m_writer->SetState(id, state);
}

void ChatHistory::Clear(const wxString& peer) {
    // Only a writer that exists and did not fail to open is checked here, not keeping, so a clear
    // still goes through while keeping is off.
    if (m_writer && !m_openFailed) m_writer->Clear(peer.utf8_string());
}

ChatHistory::Batch::Batch(ChatHistory& history) {
    // When not keeping, the batch holds nothing.
    if (history.IsKeeping()) m_held.emplace(*history.m_writer);
}

void ChatHistory::Close() {
    if (!m_writer) return;
    // This blocks for at most DrainTime plus one batch's wait for a lock.
    const HistoryWriter::Unsaved unsaved = m_writer->Shutdown(HistoryWriter::DrainTime);
    m_writer.reset();
    // Lets the next openIfNeeded try opening again.
    m_openFailed = false;
    if (unsaved.lines > 0) {
        report(wxString::Format("%zu chat lines could not be saved to the history: %s",
                                unsaved.lines, wxString::FromUTF8(unsaved.error)));
    }
}

void ChatHistory::report(const wxString& text) {
    if (m_report) {
        m_report(text);
    } else {
        wxMessageOutputStderr().Printf("dravik: %s\n", text);
    }
}

}  // namespace vemba
