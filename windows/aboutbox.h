#pragma once

#include <wx/string.h>

namespace vemba {

// The About box's text: the program's description and the toolkit's build.
wxString AboutText();

// Shows the About box modally; returns when it is closed.
void ShowAboutBox();

}  // namespace vemba
