#pragma once

#include <wx/confbase.h>
#include <wx/window.h>

#include "ownpeer.h"

namespace vemba {

// The main window's settings command: shows the settings dialog, filled from config except
// for the nick and status, which are the engine's own (what the program runs with); when the
// user confirms it, writes the settings back. Returns true when stored. Everything but the
// port applies at once: nick, status and other networks go to the engine, which tells the
// peers; the chat settings are read from config whenever needed. A port, nick or status the
// user left as shown is not written, so that values given for one run stay out of the file.
bool RunSettingsCommand(wxWindow* parent, wxConfigBase& config, OwnPeer& engine);

}  // namespace vemba
