#pragma once

#include <wx/string.h>

#include <cstddef>

namespace vemba {

// A peer's open chat, as the rows of the peer list keep it informed: the window implements
// it, so that what follows a change of a row needs no window to be tested.
class ChatView {
public:
    virtual ~ChatView() = default;

    virtual void SetPeerName(const wxString& name) = 0;
    // An offline peer's chat says so and sends nothing.
    virtual void SetPeerOnline(bool online) = 0;
    // Lines the user has not read yet; the title counts them.
    virtual void SetUnread(size_t count) = 0;
};

}  // namespace vemba
