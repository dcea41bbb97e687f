#pragma once

#include <wx/event.h>
#include <wx/string.h>

#include <cstddef>
#include <vector>

#include "pastline.h"
#include "zolt/chatline.h"

namespace vemba {

// A peer's chat, as the rows of the peer list and the main window's presenter work with it:
// the chat window implements it, so that what the program decides about a chat needs no
// window to be tested.
class ChatView {
public:
    virtual ~ChatView() = default;

    virtual void SetPeerName(const wxString& name) = 0;
    // An offline peer's chat says so and sends nothing.
    virtual void SetPeerOnline(bool online) = 0;
    // Lines the user has not read yet; the title counts them.
    virtual void SetUnread(size_t count) = 0;

    // Whether the chat is on the screen, and whether the user reads it (it is the active
    // window).
    virtual bool IsOnScreen() = 0;
    virtual bool IsBeingRead() = 0;
    // Shows a hidden chat without taking the keyboard from where the user types.
    virtual void ShowQuietly() = 0;
    // Draws the user's eye to a chat that is shown but not read, without raising it.
    virtual void RequestAttention() = 0;

    // A line from the peer; beyond the peer's allowance it is counted instead of shown.
    virtual void ShowIncoming(const wxString& text) = 0;
    // Lines from the peer that never reached the chat: counted into the same notice.
    virtual void CountNotShown(size_t count) = 0;
    // The history is on its way: lines shown meanwhile wait for it, and ShowHistory puts it
    // before them.
    virtual void AwaitHistory() = 0;
    // Earlier lines, oldest first, when the chat opens.
    virtual void ShowHistory(const std::vector<PastLine>& lines) = 0;
    // Where answers that come later (the history) are addressed: once the chat is gone they
    // are dropped.
    virtual wxEvtHandler& Receiver() = 0;
    // Sends text as the user's line; false (nothing sent, the reason in the chat) when it
    // could not go at all.
    virtual bool Send(const wxString& text) = 0;
    // The verdict on a line sent from this chat.
    virtual void MarkDelivered(zolt::LineId id) = 0;
    virtual void MarkNotDelivered(zolt::LineId id) = 0;
};

}  // namespace vemba
