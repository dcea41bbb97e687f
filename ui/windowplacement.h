#pragma once

#include <wx/confbase.h>
#include <wx/gdicmn.h>

class wxTopLevelWindow;

namespace vemba {

// Where the main window opens: where the user left it, as long as that place is still on a
// display; otherwise wherever the window manager puts new windows.
class WindowPlacement {
public:
    // The stored position; wxDefaultPosition when none is stored or when a window of size
    // there would be lost off the displays.
    static wxPoint Read(const wxConfigBase& config, const wxSize& size);
    // position as the window's GetPosition reports it: the outer corner, decorations included,
    // which is what Request asks for, so that the window does not creep each run.
    static void Write(wxConfigBase& config, const wxPoint& position);
    // Whether the top left corner of area lies on a display and at least half of area does.
    static bool OnDisplays(const wxRect& area);
    // Asks for window (not shown yet) at position; wxDefaultPosition leaves it to the window
    // manager. A window manager places a window mapped by the toolkit where it likes (the
    // toolkit maps at 0,0 whatever was asked), but it honours a move once the window is up: the
    // request is repeated then, once.
    static void Request(wxTopLevelWindow& window, const wxPoint& position);
};

}  // namespace vemba
