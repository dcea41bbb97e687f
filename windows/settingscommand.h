#pragma once

#include <wx/confbase.h>
#include <wx/window.h>

#include "zolt/client.h"

namespace vemba {

// The main window's settings command: shows the settings dialog filled from config and,
// when the user confirms it, writes the settings back. Returns true when stored. The other
// networks also go to engine at once, and the chat settings apply at once because they are
// read from config whenever needed; the rest take effect at the next start.
bool RunSettingsCommand(wxWindow* parent, wxConfigBase& config, zolt::Client& engine);

}  // namespace vemba
