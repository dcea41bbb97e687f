#include "chatwindow.h"

#include <wx/button.h>
#include <wx/datetime.h>
#include <wx/xrc/xmlres.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <utility>

#include "app.h"
#include "textconv.h"
#include "zolt/message.h"

namespace vemba {

namespace {

const wxColour IncomingColour(0, 255, 0);
const wxColour OutgoingColour(255, 0, 0);
const wxColour NoteColour(192, 192, 192);

// A flood is over when none of its lines was held back for this long; while it lasts,
// its notice comes once a second.
constexpr std::chrono::milliseconds FloodOver(250);
constexpr std::chrono::seconds NoticeEvery(1);

// The text as the pane can show it: the native control drops a whole insertion that holds
// a NUL character, which a peer's message may carry, so each becomes U+FFFD.
wxString displayable(const wxString& text) {
    wxString shown = text;
    shown.Replace(wxString(wxUniChar(0)), wxString(wxUniChar(0xFFFD)));
    return shown;
}

wxString timeNow() {
    return wxDateTime::Now().Format("%X");
}

}  // namespace

// clang-format off
wxBEGIN_EVENT_TABLE(ChatWindow, wxDialog)
    EVT_CLOSE(ChatWindow::OnClose)
    EVT_BUTTON(XRCID("btnSend"), ChatWindow::OnSend)
wxEND_EVENT_TABLE();
// clang-format on

ChatWindow::ChatWindow(wxWindow* parent, const wxString& name, zolt::HostId host)
    : m_txtConversation(nullptr),
      m_txtMessage(nullptr),
      m_btnSend(nullptr),
      m_peerName(name),
      m_peerHost(host),
      m_flushTimer(this),
      m_directLeft(DirectLines),
      m_tokens(BurstLines),
      m_refilled(Clock::now()),
      m_hidden(0),
      m_lastNotice(Clock::now() - NoticeEvery) {
    wxXmlResource::Get()->LoadDialog(this, parent, "ChatDialog");
    m_txtConversation = wxDynamicCast(FindWindow(XRCID("txtConversation")), wxTextCtrl);
    m_txtMessage = wxDynamicCast(FindWindow(XRCID("txtMessage")), wxTextCtrl);
    m_btnSend = wxDynamicCast(FindWindow(XRCID("btnSend")), wxButton);
    SetTitle(titleFor(name));
    if (m_txtConversation) {
        m_txtConversation->SetDefaultStyle(wxTextAttr(*wxBLACK));
        // A message with line breaks is one line, and so is text written elsewhere.
        m_log.emplace(*m_txtConversation, MaxLines, TrimLines, BatchedLog::ForeignText::OneLine);
    }
    if (m_txtMessage) {
        m_txtMessage->Bind(wxEVT_CHAR, &ChatWindow::OnChar, this);
        m_txtMessage->SetFocus();
    }
    Bind(wxEVT_TIMER, &ChatWindow::onFlushTimer, this, m_flushTimer.GetId());
}

void ChatWindow::AppendMessage(const wxString& text, MessageType type) {
    if (type == Incoming) {
        const Clock::time_point now = Clock::now();
        if (!admitIncoming(now)) {
            countHidden(now);
            return;
        }
    }
    appendLine(text, type, wxEmptyString);
}

void ChatWindow::SetPeerName(const wxString& name) {
    m_peerName = name;
    SetTitle(titleFor(name));
}

wxString ChatWindow::ThrottleNotice(size_t count, const wxString& name) {
    wxString notice;
    notice << "(" << count << (count == 1 ? " line" : " lines") << " from " << name
           << " not shown: too fast)";
    return notice;
}

wxString ChatWindow::titleFor(const wxString& name) {
    return "Chat - " + name;
}

void ChatWindow::appendLine(const wxString& text, MessageType type, const wxString& note) {
    Line line;
    line.text = timeNow();
    const size_t label = line.text.length();
    line.text += " " + displayable(labelFor(type));
    line.spans[line.spanCount++] = Span{label, line.text.length(), colourFor(type)};
    line.text += ": " + displayable(text);
    if (!note.empty()) {
        const size_t start = line.text.length();
        line.text += note;
        line.spans[line.spanCount++] = Span{start, line.text.length(), NoteColour};
    }
    line.text += "\n";
    enqueue(std::move(line));
}

void ChatWindow::appendNotice(const wxString& notice) {
    Line line;
    line.text = timeNow();
    const size_t start = line.text.length();
    line.text += " " + displayable(notice);
    line.spans[line.spanCount++] = Span{start, line.text.length(), NoteColour};
    line.text += "\n";
    enqueue(std::move(line));
}

wxColour ChatWindow::colourFor(MessageType type) {
    switch (type) {
        case Incoming:
            return IncomingColour;
        case Outgoing:
            return OutgoingColour;
    }
    return NoteColour;
}

wxString ChatWindow::labelFor(MessageType type) const {
    switch (type) {
        case Incoming:
            return m_peerName;
        case Outgoing:
            return "me";
    }
    return "unknown";
}

void ChatWindow::enqueue(Line line) {
    if (!m_log) return;
    m_pending.push_back(std::move(line));
    // Lines beyond the pane's limit would be trimmed as soon as they were written.
    if (m_pending.size() > MaxLines) m_pending.pop_front();
    if (m_directLeft > 0 && m_pending.size() == 1) {
        --m_directLeft;
        flush();
    }
    scheduleFlush();
}

void ChatWindow::scheduleFlush() {
    if (!m_flushTimer.IsRunning()) m_flushTimer.StartOnce(FlushMs);
}

// Writes what waits; a whole interval without anything to write makes the window quiet
// again, so that its next lines appear at once.
void ChatWindow::onFlushTimer(wxTimerEvent&) {
    noticeHiddenIfDue(Clock::now());
    if (m_pending.empty() && m_hidden == 0) {
        m_directLeft = DirectLines;
        return;
    }
    flush();
    scheduleFlush();
}

// At most FlushLines lines, so that one flush never keeps the window from answering.
void ChatWindow::flush() {
    if (m_pending.empty()) return;
    if (m_pending.size() <= FlushLines) {
        writeLines(m_pending);
        m_pending.clear();
        return;
    }
    const auto end = m_pending.begin() + FlushLines;
    writeLines(
        std::deque<Line>(std::make_move_iterator(m_pending.begin()), std::make_move_iterator(end)));
    m_pending.erase(m_pending.begin(), end);
}

void ChatWindow::writeLines(const std::deque<Line>& lines) {
    const bool follow = isAtEnd();
    m_log->Write(lines);
    if (follow) m_txtConversation->ShowPosition(m_txtConversation->GetLastPosition());
}

// A reader who scrolled back by a line or more is reading: new lines leave the view alone.
bool ChatWindow::isAtEnd() const {
    const int range = m_txtConversation->GetScrollRange(wxVERTICAL);
    const int thumb = m_txtConversation->GetScrollThumb(wxVERTICAL);
    const int position = m_txtConversation->GetScrollPos(wxVERTICAL);
    return position + thumb >= range - m_txtConversation->GetCharHeight();
}

bool ChatWindow::admitIncoming(Clock::time_point now) {
    const double elapsed = std::chrono::duration<double>(now - m_refilled).count();
    m_refilled = now;
    m_tokens = std::min(BurstLines, m_tokens + elapsed * RateLines);
    if (m_tokens < 1) return false;
    m_tokens -= 1;
    return true;
}

void ChatWindow::countHidden(Clock::time_point now) {
    if (m_hidden == 0) m_hiddenSince = now;
    ++m_hidden;
    m_lastHidden = now;
    scheduleFlush();
}

void ChatWindow::CountNotShown(size_t count) {
    if (count == 0) return;
    const Clock::time_point now = Clock::now();
    countHidden(now);
    m_hidden += count - 1;
}

// At most one notice a second: when the flood is over, or after each second it lasts.
void ChatWindow::noticeHiddenIfDue(Clock::time_point now) {
    if (m_hidden == 0 || now - m_lastNotice < NoticeEvery) return;
    if (now - m_lastHidden < FloodOver && now - m_hiddenSince < NoticeEvery) return;
    appendNotice(ThrottleNotice(m_hidden, m_peerName));
    m_hidden = 0;
    m_lastNotice = now;
}

void ChatWindow::OnSend(wxCommandEvent&) {
    if (!m_txtMessage) return;
    const wxString text = m_txtMessage->GetValue();
    if (text.empty()) return;

    std::string body;
    if (!TryToEngineText(text, body)) {
        // Sending an empty body would look delivered; keep the text so nothing is lost.
        appendNotice(
            "Message not sent: it cannot be converted to the system's character encoding.");
        m_txtMessage->SetFocus();
        return;
    }

    if (wxGetApp().m_client.Send(zolt::Message(body), m_peerHost)) {
        AppendMessage(text, Outgoing);
    } else {
        appendLine(text, Outgoing,
                   wxGetApp().m_client.IsConnected() ? " (not sent: network error)"
                                                     : " (not sent: not connected)");
    }
    m_txtMessage->Clear();
    m_txtMessage->SetFocus();
}

void ChatWindow::OnChar(wxKeyEvent& event) {
    if (event.GetKeyCode() != WXK_RETURN || event.ShiftDown() || !m_btnSend) {
        event.Skip();
        return;
    }
    wxCommandEvent click(wxEVT_COMMAND_BUTTON_CLICKED, m_btnSend->GetId());
    click.SetEventObject(m_btnSend);
    ProcessEvent(click);
}

void ChatWindow::OnClose(wxCloseEvent&) {
    Show(false);
}

}  // namespace vemba
