#pragma once

#include <wx/string.h>

#include <functional>
#include <map>
#include <memory>

#include "zolt/defs.h"

class wxFrame;

namespace vemba {

class PeerList;
struct ContactListItem;
class FrameTitle;
class Notifier;

// What tells the user of lines not read yet: the count on the peer's row ("alice (2)", in
// bold), the total in the main window's title ("(3) alice — dravik"), the chat window's title, and
// a desktop notification per sender. However many lines a batch brings, the titles change and each
// sender is notified once, after the batch.
class UnreadAlerts {
public:
    // frame (the notifications' owner), its title and list outlive the object; openChat
    // runs when the user clicks a sender's notification.
    UnreadAlerts(wxFrame& frame, FrameTitle& title, PeerList& list,
                 std::function<void(zolt::HostId)> openChat);
    ~UnreadAlerts();
    UnreadAlerts(const UnreadAlerts&) = delete;
    UnreadAlerts& operator=(const UnreadAlerts&) = delete;

    // A line from item's peer that the user is not reading; notify: on the desktop too.
    void LineArrived(ContactListItem& item, const wxString& text, bool notify);
    // The user reads the chat with host: its marks and its notification go.
    void Read(zolt::HostId host);
    // The end of a batch: the titles and the notifications it has made due.
    void BatchDone();

private:
    void updateTitle();

    FrameTitle& m_title;
    PeerList& m_list;
    std::function<void(zolt::HostId)> m_openChat;
    std::unique_ptr<Notifier> m_notifier;
    std::map<zolt::HostId, wxString> m_notifyDue;  // each sender's last line of the batch
    bool m_changed = false;
};

}  // namespace vemba
