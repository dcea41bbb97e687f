#pragma once

#include <wx/string.h>

#include <vector>

#include "zolt/defs.h"
#include "zolt/status.h"

namespace vemba {

class ChatView;

// One contact-list row. Copying copies the Window pointer; the row does not own the
// window, the list does.
struct ContactListItem {
    zolt::HostId Host = 0;
    wxString Name;
    zolt::Status::Type StatusType = zolt::Status::Unknown;
    wxString Description;
    ChatView* Window = nullptr;  // the peer's chat, once opened
    // The host announced itself (a name); rows made for strangers by a status or a message
    // open no chat window by themselves beyond a few a minute.
    bool Announced = false;
    // Lines from a stranger whose chat window was not opened for them: they wait here, a
    // bounded number, until the user opens the row (the rest are counted).
    std::vector<wxString> Held;
    size_t HeldNotKept = 0;
    // Lines from the peer the user has not read yet: the row shows them in bold.
    size_t Unread = 0;
    // The peer left (or the own connection ended): lines to it are not sent.
    bool Gone = false;

    bool equal_to(zolt::HostId host) const { return Host == host; }
};

}  // namespace vemba
