#pragma once

#include <wx/aboutdlg.h>
#include <wx/string.h>
#include <wx/window.h>

namespace vemba {

// The About box's description: the program's purpose and the toolkit's build.
wxString AboutText();

// Everything the About box shows: name "dravik", version, AboutText(), copyright, the
// licence in short and the application icon (which needs the resource bundle loaded).
wxAboutDialogInfo AboutInfo();

// Shows the About box modally over parent (the active window when null); returns when it
// is closed.
void ShowAboutBox(wxWindow* parent = nullptr);

}  // namespace vemba
