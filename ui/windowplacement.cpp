/*
 * Stores the window's outer position under two configuration keys and reads it back only when a
 * window of the given size placed there would still be mostly on the displays. Request moves the
 * window, then binds a handler that acts once: at the first move seen while the window is shown,
 * it moves the window again if it landed elsewhere.
 */
#include "windowplacement.h"

#include <wx/display.h>
#include <wx/toplevel.h>

namespace vemba {

namespace {

const char kX[] = "/MainWindow/Position/x";
const char kY[] = "/MainWindow/Position/y";

long long Area(const wxRect& rect) {
    // An empty intersection counts as zero, and the product is taken in long long so that large
    // rectangles cannot overflow int.
    return rect.IsEmpty() ? 0 : static_cast<long long>(rect.width) * rect.height;
}

// Repeats a position request once the window manager has placed the window elsewhere.
class Insist {
public:
    Insist(wxTopLevelWindow& window, const wxPoint& position)
        : m_window(window), m_position(position) {}

    void operator()(wxMoveEvent& event) {
        event.Skip();
        if (m_done || !m_window.IsShownOnScreen()) return;
        m_done = true;
        if (m_window.GetPosition() != m_position) m_window.Move(m_position);
    }

private:
    wxTopLevelWindow& m_window;
    wxPoint m_position;
    bool m_done = false;  // the window manager has placed the window; later moves are the user's
};

}  // namespace

wxPoint WindowPlacement::Read(const wxConfigBase& config, const wxSize& size) {
    long x = 0;
    long y = 0;
    // Both coordinates must be stored; if either key is missing, the default position is returned.
    if (!config.Read(kX, &x) || !config.Read(kY, &y)) return wxDefaultPosition;
    const wxPoint position(static_cast<int>(x), static_cast<int>(y));
    return OnDisplays(wxRect(position, size)) ? position : wxDefaultPosition;
}

void WindowPlacement::Write(wxConfigBase& config, const wxPoint& position) {
    config.Write(kX, static_cast<long>(position.x));
    config.Write(kY, static_cast<long>(position.y));
}

bool WindowPlacement::OnDisplays(const wxRect& area) {
    if (wxDisplay::GetFromPoint(area.GetTopLeft()) == wxNOT_FOUND) return false;
    long long covered = 0;
    for (unsigned int i = 0; i < wxDisplay::GetCount(); ++i) {
        covered += Area(area.Intersect(wxDisplay(i).GetGeometry()));
    }
    // Half the area is enough. For example, a 400x300 window with 100x300 of it off the right edge
    // has 90000 of 120000 covered, and 180000 >= 120000 passes.
    return covered * 2 >= Area(area);
}

void WindowPlacement::Request(wxTopLevelWindow& window, const wxPoint& position) {
    if (position == wxDefaultPosition) return;
    window.Move(position);
    window.Bind(wxEVT_MOVE, Insist(window, position));
}

}  // namespace vemba
