#pragma once

#include <wx/confbase.h>

#include "chathistory.h"
#include "zoltclient.h"

namespace vemba {

// The long-lived objects the windows work with. The application object makes and owns them
// and hands them to the main window, which hands them on; they outlive every window.
struct Services {
    ZoltClient& engine;
    wxConfigBase& settings;
    ChatHistory& history;
};

}  // namespace vemba
