#include "chatwindow.h"

#include <wx/button.h>
#include <wx/datetime.h>
#include <wx/msgdlg.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/weakref.h>
#include <wx/xrc/xmlres.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <utility>

#include "app.h"
#include "modaldialogs.h"
#include "readablecolour.h"
#include "showntext.h"
#include "textconv.h"
#include "zolt/message.h"

namespace vemba {

namespace {

// The hues of labels and marks; each is darkened or lightened as far as the theme's
// background needs for it to be legible.
const wxColour IncomingHue(0, 255, 0);
const wxColour OutgoingHue(255, 0, 0);
const wxColour NoteHue(192, 192, 192);
const wxColour DeliveredHue(0, 160, 0);
const wxColour FailedHue(255, 0, 0);

// The marks at the end of an outgoing line: handed to the network, then delivered.
const wxString SentMark = wxString::FromUTF8(" \u2713");
const wxString DeliveredMark = wxString::FromUTF8(" \u2713\u2713");

// A flood is over when none of its lines was held back for this long; while it lasts,
// its notice comes once a second.
constexpr std::chrono::milliseconds FloodOver(250);
constexpr std::chrono::seconds NoticeEvery(1);

long dayOf(const wxDateTime& when) {
    return when.GetYear() * 10000L + (when.GetMonth() + 1) * 100L + when.GetDay();
}

}  // namespace

// clang-format off
wxBEGIN_EVENT_TABLE(ChatWindow, wxFrame)
    EVT_CLOSE(ChatWindow::OnClose)
    EVT_CHAR_HOOK(ChatWindow::OnCharHook)
    EVT_ACTIVATE(ChatWindow::OnActivate)
    EVT_BUTTON(XRCID("btnSend"), ChatWindow::OnSend)
    EVT_BUTTON(XRCID("btnResend"), ChatWindow::OnResend)
    EVT_BUTTON(XRCID("btnClearHistory"), ChatWindow::OnClearHistory)
wxEND_EVENT_TABLE();
// clang-format on

ChatWindow::ChatWindow(wxWindow* parent, const wxString& name, zolt::HostId host)
    : m_colours(Colours::On(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW))),
      m_txtConversation(nullptr),
      m_txtMessage(nullptr),
      m_btnSend(nullptr),
      m_btnResend(nullptr),
      m_peerName(name),
      m_peerHost(host),
      m_peerOnline(true),
      m_unread(0),
      m_lastDay(0),
      m_nextKey(1),
      m_flushTimer(this),
      m_directLeft(DirectLines),
      m_tokens(BurstLines),
      m_refilled(Clock::now()),
      m_hidden(0),
      m_lastNotice(Clock::now() - NoticeEvery) {
    wxXmlResource::Get()->LoadFrame(this, parent, "ChatDialog");
    m_txtConversation = wxDynamicCast(FindWindow(XRCID("txtConversation")), wxTextCtrl);
    m_txtMessage = wxDynamicCast(FindWindow(XRCID("txtMessage")), wxTextCtrl);
    m_btnSend = wxDynamicCast(FindWindow(XRCID("btnSend")), wxButton);
    m_btnResend = wxDynamicCast(FindWindow(XRCID("btnResend")), wxButton);
    showResend(false);
    updateTitle();
    if (m_txtConversation) {
        m_colours = Colours::On(m_txtConversation->GetBackgroundColour());
        m_txtConversation->SetDefaultStyle(wxTextAttr(m_colours.text));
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
    appendLine(text, type, wxDateTime::Now());
}

void ChatWindow::SetPeerName(const wxString& name) {
    m_peerName = name;
    updateTitle();
}

void ChatWindow::SetUnread(size_t count) {
    m_unread = count;
    updateTitle();
}

void ChatWindow::updateTitle() {
    wxString title;
    if (m_unread > 0) title << "(" << m_unread << ") ";
    SetTitle(title + "Chat - " + ShownLine(m_peerName));
}

void ChatWindow::Present() {
    Show(true);
    Raise();
    if (m_txtMessage) m_txtMessage->SetFocus();
}

void ChatWindow::ShowQuietly() {
    // Once however many lines come meanwhile.
    if (IsShown() || m_showDue) return;
    m_showDue = true;
    // Not above a dialog the user is answering: shown once it is closed.
    wxWeakRef<ChatWindow> window(this);
    ModalDialogs::WhenNoneOpen([window] {
        if (!window) return;
        window->m_showDue = false;
        if (!window->IsShown()) window->ShowWithoutActivating();
    });
}

void ChatWindow::ShowHistory(const std::vector<HistoryLine>& lines) {
    for (const HistoryLine& line : lines) {
        const wxDateTime when(static_cast<time_t>(line.time));
        dateLineIfNewDay(when);
        wxString mark;
        wxColour colour;
        if (line.state == HistoryLine::Delivered) {
            mark = DeliveredMark;
            colour = m_colours.delivered;
        } else if (line.state == HistoryLine::NotDelivered) {
            mark = NotDeliveredMark();
            colour = m_colours.failed;
        }
        appendLine(wxString::FromUTF8(line.text.data(), line.text.size()),
                   line.outgoing ? Outgoing : Incoming, when, mark, colour);
    }
}

void ChatWindow::dateLineIfNewDay(const wxDateTime& when) {
    const long day = dayOf(when);
    const bool first = m_lastDay == 0;
    if (day == m_lastDay) return;
    m_lastDay = day;
    // A window's first live line needs no date: it is today's.
    if (first && dayOf(wxDateTime::Now()) == day) return;
    appendNotice(when.Format("%A %x"));
}

wxString ChatWindow::ThrottleNotice(size_t count, const wxString& name) {
    wxString notice;
    notice << "(" << count << (count == 1 ? " line" : " lines") << " from " << name
           << " not shown: too fast)";
    return notice;
}

wxString ChatWindow::NotDeliveredMark() {
    return wxString::FromUTF8(" \u2717 not delivered");
}

void ChatWindow::appendLine(const wxString& text, MessageType type, const wxDateTime& when,
                            const wxString& end, const wxColour& endColour, uint64_t key) {
    dateLineIfNewDay(when);
    Line line;
    line.key = key;
    line.text = when.Format("%X");
    const size_t label = line.text.length();
    line.text += " " + ShownLine(labelFor(type));
    line.spans[line.spanCount++] = Span{label, line.text.length(), colourFor(type)};
    // A line may hold line breaks; nothing else of a peer's text is taken as it is.
    line.text += ": " + ShownLines(text);
    if (!end.empty()) {
        const size_t start = line.text.length();
        line.text += end;
        line.spans[line.spanCount++] = Span{start, line.text.length(), endColour};
    }
    line.text += "\n";
    enqueue(std::move(line));
}

void ChatWindow::appendNotice(const wxString& notice) {
    Line line;
    line.text = wxDateTime::Now().Format("%X");
    const size_t start = line.text.length();
    line.text += " " + ShownLine(notice);
    line.spans[line.spanCount++] = Span{start, line.text.length(), m_colours.note};
    line.text += "\n";
    enqueue(std::move(line));
}

ChatWindow::Colours ChatWindow::Colours::On(const wxColour& background) {
    Colours colours;
    colours.text = ReadableOn(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT), background);
    colours.incoming = ReadableOn(IncomingHue, background);
    colours.outgoing = ReadableOn(OutgoingHue, background);
    colours.note = ReadableOn(NoteHue, background);
    colours.delivered = ReadableOn(DeliveredHue, background);
    colours.failed = ReadableOn(FailedHue, background);
    return colours;
}

wxColour ChatWindow::colourFor(MessageType type) const {
    switch (type) {
        case Incoming:
            return m_colours.incoming;
        case Outgoing:
            return m_colours.outgoing;
    }
    return m_colours.note;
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
    // What could not go stays in the input, so that nothing typed is lost.
    if (Send(text)) m_txtMessage->Clear();
    m_txtMessage->SetFocus();
}

bool ChatWindow::Send(const wxString& text) {
    if (!m_peerOnline) {
        appendNotice(wxString::Format("not delivered: %s is offline", m_peerName));
        return false;
    }
    std::string body;
    if (!TryToEngineText(text, body)) {
        appendNotice("Message not sent: it holds characters that cannot be sent.");
        return false;
    }
    ZoltClient& client = wxGetApp().m_client;
    const std::vector<zolt::SentPart> parts = client.SendLine(body, m_peerHost);
    const bool anyGoing = std::any_of(parts.begin(), parts.end(), [](const zolt::SentPart& part) {
        return part.sent || part.tracked;
    });
    if (!anyGoing) {
        appendNotice(client.IsConnected() ? "Message not sent: network error."
                                          : "Message not sent: not connected.");
        return false;
    }
    for (const zolt::SentPart& part : parts) showSent(part);
    return true;
}

// Each part is a line of its own at the receiver, and so it is here.
void ChatWindow::showSent(const zolt::SentPart& part) {
    const wxString text = FromEngineText(part.body);
    const int64_t historyId = wxGetApp().m_history.Record(m_peerName, m_peerHost, true, text,
                                                          wxDateTime::Now().GetTicks());
    if (!part.tracked) {
        // A peer without receipts: sent is all anyone can know.
        appendLine(text, Outgoing, wxDateTime::Now(), part.sent ? SentMark : NotDeliveredMark(),
                   part.sent ? m_colours.note : m_colours.failed);
        if (!part.sent) wxGetApp().m_history.SetState(historyId, HistoryLine::NotDelivered);
        return;
    }
    const uint64_t key = m_nextKey++;
    m_tracked[part.id] = Tracked{key, historyId, text};
    appendLine(text, Outgoing, wxDateTime::Now(), SentMark, m_colours.note, key);
}

void ChatWindow::MarkDelivered(zolt::LineId id) {
    const auto tracked = m_tracked.find(id);
    if (tracked == m_tracked.end()) return;
    wxGetApp().m_history.SetState(tracked->second.historyId, HistoryLine::Delivered);
    amendMark(tracked->second.key, SentMark.length(), DeliveredMark, m_colours.delivered);
    m_tracked.erase(tracked);
}

void ChatWindow::MarkNotDelivered(zolt::LineId id) {
    const auto tracked = m_tracked.find(id);
    if (tracked == m_tracked.end()) return;
    wxGetApp().m_history.SetState(tracked->second.historyId, HistoryLine::NotDelivered);
    amendMark(tracked->second.key, SentMark.length(), NotDeliveredMark(), m_colours.failed);
    m_failed.push_back(tracked->second.text);
    m_tracked.erase(tracked);
    showResend(true);
}

void ChatWindow::amendMark(uint64_t key, size_t oldLength, const wxString& mark,
                           const wxColour& colour) {
    // A line still waiting for the pane changes there; one written changes in place.
    for (auto line = m_pending.rbegin(); line != m_pending.rend(); ++line) {
        if (line->key != key) continue;
        const size_t at = line->text.length() - 1 - oldLength;
        line->text = line->text.substr(0, at) + mark + "\n";
        Span& end = line->spans[line->spanCount - 1];
        end = Span{at, at + mark.length(), colour};
        return;
    }
    if (!m_log) return;
    const bool follow = isAtEnd();
    m_log->AmendEnd(key, oldLength, mark, colour);
    if (follow) m_txtConversation->ShowPosition(m_txtConversation->GetLastPosition());
}

void ChatWindow::OnResend(wxCommandEvent&) {
    std::vector<wxString> failed;
    failed.swap(m_failed);
    showResend(false);
    for (size_t i = 0; i < failed.size(); ++i) {
        if (!Send(failed[i])) {
            // Kept for the next try, in their order.
            m_failed.insert(m_failed.end(), failed.begin() + static_cast<long>(i), failed.end());
            showResend(true);
            return;
        }
    }
}

void ChatWindow::showResend(bool shown) {
    if (!m_btnResend || m_btnResend->IsShown() == shown) return;
    m_btnResend->Show(shown);
    Layout();
}

void ChatWindow::OnClearHistory(wxCommandEvent&) {
    const int answer = wxMessageBox(
        wxString::Format("Delete the whole conversation with %s, here and in the saved history? "
                         "This cannot be undone.",
                         ShownLine(m_peerName)),
        "Clear history", wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION, this);
    if (answer != wxYES) return;
    if (!wxGetApp().m_history.Clear(m_peerName)) return;
    m_pending.clear();
    if (m_txtConversation) m_txtConversation->Clear();
    m_lastDay = 0;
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

void ChatWindow::OnCharHook(wxKeyEvent& event) {
    const int key = event.GetKeyCode();
    const bool escape = key == WXK_ESCAPE && event.GetModifiers() == wxMOD_NONE;
    const bool controlW = (key == 'W' || key == 'w') && event.GetModifiers() == wxMOD_CONTROL;
    if (escape || controlW) {
        // After the key's own handling: a window hidden in the middle of it leaves the input
        // deaf to the keyboard when it is shown again.
        CallAfter([this] { Close(); });
        return;
    }
    event.Skip();
}

void ChatWindow::OnClose(wxCloseEvent&) {
    Show(false);
}

void ChatWindow::OnActivate(wxActivateEvent& event) {
    event.Skip();
    if (!event.GetActive()) return;
    // Typing goes to the input, never to the read-only pane, however the window came up.
    if (m_txtMessage && FindFocus() != m_txtMessage) {
        CallAfter([this] {
            if (IsActive() && m_txtMessage) m_txtMessage->SetFocus();
        });
    }
    if (m_onRead) m_onRead();
}

}  // namespace vemba
