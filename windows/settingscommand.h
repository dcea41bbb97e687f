#pragma once

#include <wx/confbase.h>
#include <wx/window.h>

namespace vemba {

// The main window's settings command: shows the settings dialog filled from config and,
// when the user confirms it, writes the five settings back. Returns true when stored.
bool RunSettingsCommand(wxWindow* parent, wxConfigBase& config);

}  // namespace vemba
