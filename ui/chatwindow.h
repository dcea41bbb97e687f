#pragma once

#include <wx/frame.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "batchedlog.h"
#include "chatsession.h"
#include "chatview.h"
#include "pastline.h"
#include "services.h"
#include "zolt/chatline.h"
#include "zolt/defs.h"

class wxButton;

namespace vemba {

// The conversation with one peer: the pane with time-stamped, labelled lines, the input
// field and the send button. Closing only hides it; the contact list destroys it.
//
// Whatever the peer sends, the window keeps answering and its memory stays bounded: lines
// reach the pane in batches (one insertion per flush, not one per line), the pane keeps
// the last MaxLines lines, and lines of a peer sending faster than anyone can read are
// counted in a grey notice instead of shown.
//
// Nothing typed is lost: a line that cannot go stays in the input with the reason in the
// pane; a line to a peer that sends receipts shows a tick when sent, two when delivered,
// and "not delivered" (with Resend) when it was not. New messages never take the keyboard:
// the frame shows a hidden window with ShowQuietly; only Present (the user's own opening)
// activates it, and then the keyboard is in the input.
class ChatWindow : public wxFrame, public ChatView {
public:
    enum MessageType { Incoming = 0, Outgoing = 1 };

    // Lines the pane keeps (a message with line breaks counts as one); older ones leave
    // from the top, at least TrimLines at a time so that trimming stays rare.
    static constexpr size_t MaxLines = 5000;
    static constexpr size_t TrimLines = 500;
    // Lines the peer may have shown (the session decides).
    static constexpr double BurstLines = ChatSession::BurstLines;
    static constexpr double RateLines = ChatSession::RateLines;
    // Waiting lines are written every FlushMs, at most FlushLines at a time; a quiet window
    // writes up to DirectLines lines at once before it starts batching.
    static constexpr int FlushMs = 40;
    static constexpr size_t FlushLines = 500;
    static constexpr int DirectLines = 10;

    // services outlive the window.
    ChatWindow(wxWindow* parent, const wxString& name, zolt::HostId host, Services services);
    ~ChatWindow() override;

    // Appends "time label: text": at once while the window is quiet, else with the next
    // flush. The view follows only a reader who is at the end. Incoming lines beyond the
    // peer's allowance are counted instead (see ChatSession::FloodNotice).
    void AppendMessage(const wxString& text, MessageType type);
    void ShowIncoming(const wxString& text) override { AppendMessage(text, Incoming); }
    // Lines from the peer that never reached this window (they arrived faster than the
    // program could take them): counted into the same "not shown" notice as the throttle's.
    void CountNotShown(size_t count) override;
    // The peer announced another name: the title and the label of its later lines show it;
    // the lines already written keep the name they were written with.
    void SetPeerName(const wxString& name) override;

    // Sends text as the user's line (one or more lines on the wire), shown in the pane with
    // its delivery marks and kept in the history; false (nothing sent, the reason in the
    // pane) when it could not go at all.
    bool Send(const wxString& text) override;
    // Whether the peer is present; a line to a peer that is gone is not sent.
    void SetPeerOnline(bool online) override { m_session.SetPeerOnline(online); }
    // The user opens the window: shown, raised and active, the keyboard in the input.
    void Present();
    // A new message for a hidden window: shown without being activated, so that the
    // keyboard stays wherever the user is typing.
    void ShowQuietly() override;
    bool IsOnScreen() override { return IsShown(); }
    bool IsBeingRead() override { return IsActive(); }
    // The desktop marks the window (in the task bar, say) without raising it.
    void RequestAttention() override { RequestUserAttention(wxUSER_ATTENTION_INFO); }
    // Unread lines, counted by the main window: the title starts with "(count) ".
    void SetUnread(size_t count) override;
    // What the user reads: run when the window becomes active.
    void SetReadHandler(std::function<void()> onRead) { m_onRead = std::move(onRead); }
    // The history is on its way: lines shown meanwhile wait for it, and ShowHistory puts it
    // before them.
    void AwaitHistory() override;
    // Earlier lines (oldest first, from the history), each with its own time and a date
    // line where the day changes.
    void ShowHistory(const std::vector<PastLine>& lines) override;
    wxEvtHandler& Receiver() override { return *this; }
    // A receipt came for a line sent from this window, or its last retry went unanswered.
    void MarkDelivered(zolt::LineId id) override;
    void MarkNotDelivered(zolt::LineId id) override;

    // The end of a line that was not delivered.
    static wxString NotDeliveredMark();

    void OnSend(wxCommandEvent& event);
    void OnChar(wxKeyEvent& event);
    void OnCharHook(wxKeyEvent& event);
    void OnClose(wxCloseEvent& event);
    void OnActivate(wxActivateEvent& event);
    void OnResend(wxCommandEvent& event);
    void OnClearHistory(wxCommandEvent& event);

private:
    using Clock = std::chrono::steady_clock;

    // A part of a line in another colour than black; offsets within the line.
    using Span = BatchedLog::Span;
    // A line as the pane will hold it, newline included: one of MaxLines.
    using Line = BatchedLog::Entry;

    void updateTitle();
    // The line of AppendMessage at time when, with an end in its own colour (the delivery
    // mark) and the key that finds it again (0: none).
    void appendLine(const wxString& text, MessageType type, const wxDateTime& when,
                    const wxString& end = wxEmptyString, const wxColour& endColour = wxColour(),
                    uint64_t key = 0);
    // A line of its own in grey: something the user needs to know about this window.
    void appendNotice(const wxString& notice);
    // A line naming the day before a line of another day than the one before it.
    void dateLineIfNewDay(const wxDateTime& when);
    // Shows the lines sent, or why nothing was; false then.
    bool show(const ChatSession::Sending& sending);
    // Replaces the delivery mark at the end of the line with key.
    void amendMark(uint64_t key, size_t oldLength, const wxString& mark, const wxColour& colour);
    void showResend(bool shown);
    wxString labelFor(MessageType type) const;
    wxColour colourFor(MessageType type) const;

    // Text colours legible on the pane's background, whatever the theme.
    struct Colours {
        wxColour text, incoming, outgoing, note, delivered, failed;
        static Colours On(const wxColour& background);
    };

    // Queues a line; writes it at once while the window is quiet (and awaits no history).
    void enqueue(Line line);
    void scheduleFlush();
    void onFlushTimer(wxTimerEvent& event);
    void flush();
    // One insertion for all lines, the view moved only for a reader at the end.
    void writeLines(const std::deque<Line>& lines);
    bool isAtEnd() const;

    ChatSession m_session;
    Colours m_colours;
    wxTextCtrl* m_txtConversation;  // child window, not owned
    wxTextCtrl* m_txtMessage;       // child window, not owned
    wxButton* m_btnSend;            // child window, not owned
    wxButton* m_btnResend;          // child window, not owned; shown while lines failed
    bool m_showDue = false;         // ShowQuietly waits for a modal dialog to close
    size_t m_unread;
    std::function<void()> m_onRead;
    long m_lastDay;  // the day of the last line, as yyyymmdd; 0 before the first

    // Whether the history is on its way (AwaitHistory), or was made stale by clearing.
    enum class HistoryDue { No, Awaited, Cleared };
    HistoryDue m_historyDue = HistoryDue::No;

    std::optional<BatchedLog> m_log;  // writes m_txtConversation, when there is one
    wxTimer m_flushTimer;
    std::deque<Line> m_pending;  // at most MaxLines: older ones would be trimmed at once
    int m_directLeft;

    wxDECLARE_EVENT_TABLE();
};

}  // namespace vemba
