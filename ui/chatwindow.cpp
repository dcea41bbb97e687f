#include "chatwindow.h"

#include <glib.h>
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

ChatWindow::ChatWindow(wxWindow* parent, const wxString& name, zolt::HostId host, Services services)
    : m_session(services.lines, services.history, host, name),
      m_colours(Colours::On(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW))),
      m_txtConversation(nullptr),
      m_txtMessage(nullptr),
      m_btnSend(nullptr),
      m_btnResend(nullptr),
      m_unread(0),
      m_lastDay(0),
      m_flushTimer(this),
      m_directLeft(DirectLines) {
    wxXmlResource::Get()->LoadFrame(this, parent, "ChatDialog");
    m_txtConversation = XRCCTRL(*this, "txtConversation", wxTextCtrl);
    m_txtMessage = XRCCTRL(*this, "txtMessage", wxTextCtrl);
    m_btnSend = XRCCTRL(*this, "btnSend", wxButton);
    m_btnResend = XRCCTRL(*this, "btnResend", wxButton);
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

ChatWindow::~ChatWindow() {
    // RequestUserAttention leaves a GLib timeout that ends the request after a few seconds
    // and does not remove it with the window: it would then work on a freed window.
    if (m_urgency_hint >= 0) g_source_remove(static_cast<guint>(m_urgency_hint));
    m_urgency_hint = -2;
}

void ChatWindow::AppendMessage(const wxString& text, MessageType type) {
    if (type == Incoming) {
        if (!m_session.AdmitIncoming(Clock::now())) {
            // Counted by the session; its notice comes with a later flush.
            scheduleFlush();
            return;
        }
    }
    appendLine(text, type, wxDateTime::Now());
}

void ChatWindow::SetPeerName(const wxString& name) {
    m_session.SetPeerName(name);
    updateTitle();
}

void ChatWindow::SetUnread(size_t count) {
    m_unread = count;
    updateTitle();
}

void ChatWindow::updateTitle() {
    wxString title;
    if (m_unread > 0) title << "(" << m_unread << ") ";
    SetTitle(title + "Chat - " + ShownLine(m_session.PeerName()));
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

void ChatWindow::AwaitHistory() {
    m_historyDue = HistoryDue::Awaited;
}

void ChatWindow::ShowHistory(const std::vector<PastLine>& lines) {
    const HistoryDue due = m_historyDue;
    m_historyDue = HistoryDue::No;
    // Lines from before the user cleared the conversation.
    if (due == HistoryDue::Cleared) return;
    // Lines shown while the history was on its way go after it, behind a date line if the
    // history ends on another day.
    std::deque<Line> later;
    if (due == HistoryDue::Awaited) {
        later.swap(m_pending);
        m_lastDay = 0;
    }
    for (const PastLine& line : lines) {
        const wxDateTime when(line.time);
        dateLineIfNewDay(when);
        wxString mark;
        wxColour colour;
        if (line.verdict == PastLine::Verdict::Delivered) {
            mark = DeliveredMark;
            colour = m_colours.delivered;
        } else if (line.verdict == PastLine::Verdict::NotDelivered) {
            mark = NotDeliveredMark();
            colour = m_colours.failed;
        }
        appendLine(line.text, line.outgoing ? Outgoing : Incoming, when, mark, colour);
    }
    if (later.empty()) return;
    dateLineIfNewDay(wxDateTime::Now());
    for (Line& line : later) enqueue(std::move(line));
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
            return m_session.PeerName();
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
    if (m_directLeft > 0 && m_pending.size() == 1 && m_historyDue != HistoryDue::Awaited) {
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
    if (const std::optional<wxString> notice = m_session.FloodNotice(Clock::now())) {
        appendNotice(*notice);
    }
    if (m_pending.empty() && !m_session.HasHidden()) {
        m_directLeft = DirectLines;
        return;
    }
    flush();
    scheduleFlush();
}

// At most FlushLines lines, so that one flush never keeps the window from answering.
void ChatWindow::flush() {
    if (m_pending.empty() || m_historyDue == HistoryDue::Awaited) return;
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

void ChatWindow::CountNotShown(size_t count) {
    if (count == 0) return;
    m_session.CountNotShown(count, Clock::now());
    scheduleFlush();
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
    return show(m_session.Send(text));
}

// Each part is a line of its own at the receiver, and so it is here.
bool ChatWindow::show(const ChatSession::Sending& sending) {
    if (!sending.taken) {
        appendNotice(sending.notice);
        return false;
    }
    for (const ChatSession::Outgoing& line : sending.lines) {
        const bool failed = line.mark == ChatSession::Mark::NotDelivered;
        appendLine(line.text, Outgoing, wxDateTime::Now(), failed ? NotDeliveredMark() : SentMark,
                   failed ? m_colours.failed : m_colours.note, line.key);
    }
    return true;
}

void ChatWindow::MarkDelivered(zolt::LineId id) {
    const uint64_t key = m_session.Delivered(id);
    if (key != 0) amendMark(key, SentMark.length(), DeliveredMark, m_colours.delivered);
}

void ChatWindow::MarkNotDelivered(zolt::LineId id) {
    const uint64_t key = m_session.NotDelivered(id);
    if (key == 0) return;
    amendMark(key, SentMark.length(), NotDeliveredMark(), m_colours.failed);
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
    for (const ChatSession::Sending& sending : m_session.Resend()) show(sending);
    showResend(m_session.HasFailed());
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
                         ShownLine(m_session.PeerName())),
        "Clear history", wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION, this);
    if (answer != wxYES) return;
    m_session.ClearHistory();
    m_pending.clear();
    if (m_historyDue == HistoryDue::Awaited) m_historyDue = HistoryDue::Cleared;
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
