#include "chathistory.h"

#include <wx/msgout.h>

#include <utility>

#include "historystore.h"

namespace vemba {

namespace {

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
ChatHistory::~ChatHistory() = default;

bool ChatHistory::IsKeeping() const {
    return m_keep && m_store && m_store->IsOpen();
}

void ChatHistory::SetKeeping(bool keep) {
    m_keep = keep;
    if (keep) openIfNeeded();
}

void ChatHistory::openIfNeeded() {
    // One attempt a run: a file that could not be opened is reported once and left alone.
    if (m_openTried || m_path.empty()) return;
    m_openTried = true;
    m_store = std::make_unique<HistoryStore>();
    if (!m_store->Open(m_path)) {
        report(wxString::Format("Chat history is not kept this time: %s",
                                wxString::FromUTF8(m_store->Error())));
    }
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
    const int64_t id = m_store->Append(line);
    if (id == 0 && !m_writeFailed) {
        m_writeFailed = true;
        report(wxString::Format("A chat line could not be saved to the history: %s",
                                wxString::FromUTF8(m_store->Error())));
    }
    return id;
}

std::vector<HistoryLine> ChatHistory::Recent(const wxString& peer) {
    if (!IsKeeping()) return {};
    return m_store->Last(peer.utf8_string(), RecentLines);
}

std::vector<PastLine> ChatHistory::Conversation(const wxString& peer) {
    std::vector<PastLine> shown;
    for (const HistoryLine& line : Recent(peer)) {
        shown.push_back(PastLine{wxString::FromUTF8(line.text.data(), line.text.size()),
                                 line.outgoing, static_cast<time_t>(line.time),
                                 VerdictOf(line.state)});
    }
    return shown;
}

void ChatHistory::SetState(int64_t id, HistoryLine::State state) {
    if (id != 0 && IsKeeping()) m_store->SetState(id, state);
}

bool ChatHistory::Clear(const wxString& peer) {
    if (!m_store || !m_store->IsOpen()) return true;
    if (m_store->Clear(peer.utf8_string())) return true;
    report(wxString::Format("The history with %s could not be cleared: %s", peer,
                            wxString::FromUTF8(m_store->Error())));
    return false;
}

ChatHistory::Batch::Batch(ChatHistory& history) : m_history(history) {
    if (m_history.IsKeeping()) m_history.m_store->BeginBatch();
}

ChatHistory::Batch::~Batch() {
    if (m_history.m_store && m_history.m_store->IsOpen() && !m_history.m_store->EndBatch() &&
        !m_history.m_writeFailed) {
        m_history.m_writeFailed = true;
        m_history.report(wxString::Format("Chat lines could not be saved to the history: %s",
                                          wxString::FromUTF8(m_history.m_store->Error())));
    }
}

void ChatHistory::Close() {
    m_store.reset();
    m_openTried = false;
    m_writeFailed = false;
}

void ChatHistory::report(const wxString& text) {
    if (m_report) {
        m_report(text);
    } else {
        wxMessageOutputStderr().Printf("dravik: %s\n", text);
    }
}

}  // namespace vemba
