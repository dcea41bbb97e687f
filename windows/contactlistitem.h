#pragma once

#include <wx/string.h>

#include "zolt/defs.h"
#include "zolt/status.h"

namespace vemba {

class ChatWindow;

// One contact-list row. Copying copies the Window pointer; the row does not own the
// window, the list does.
struct ContactListItem {
    zolt::HostId Host = 0;
    wxString Name;
    zolt::Status::Type StatusType = zolt::Status::Unknown;
    wxString Description;
    ChatWindow* Window = nullptr;

    bool equal_to(zolt::HostId host) const { return Host == host; }
};

}  // namespace vemba
