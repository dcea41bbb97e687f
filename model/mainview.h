#pragma once

#include <wx/string.h>

#include <cstddef>

namespace vemba {

class ChatView;
struct ContactListItem;

// The main window as its presenter (MainPresenter) tells it what to show.
class MainView {
public:
    virtual ~MainView() = default;

    // The chat of the peer list's item, made on first use; a new one is prepared by the
    // presenter (PrepareChat) before it is returned.
    virtual ChatView& ChatOf(int item) = 0;
    // A line from item's peer that the user is not reading: counted on the row and in the
    // titles; notify: announced on the desktop too.
    virtual void CountUnread(ContactListItem& item, const wxString& text, bool notify) = 0;
    // The end of a batch of events: the counts and notifications it made due are shown.
    virtual void BatchDone() = 0;
    // Datagrams the protocol monitor, if open, did not get.
    virtual void CountDatagramsNotShown(size_t count) = 0;
    // A line in the status bar.
    virtual void ShowStatusText(const wxString& text) = 0;
    // A failure the user is to acknowledge.
    virtual void ShowError(const wxString& text) = 0;
};

}  // namespace vemba
