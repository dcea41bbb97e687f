#pragma once

#include <wx/button.h>
#include <wx/statbmp.h>

#include "zolt/status.h"

namespace vemba {

// The main window's line with the user's own presence: the status icon, and a button with the
// type and the description ("Away: at lunch"), or "Offline" while not connected. The main
// window offers the status menu when the button is pressed (or the icon clicked). The icon
// is a window of its own: the toolkit's theme may hide a button's image.
class OwnStatusLine {
public:
    // icon and button outlive the object; their bitmap and label are set here.
    OwnStatusLine(wxStaticBitmap& icon, wxButton& button);

    // Shows status, or Offline; does nothing when that is already shown.
    void Show(const zolt::Status& status, bool connected);
    // The text shown in full (the button's label may be cut to its width).
    const wxString& Text() const { return m_text; }

private:
    void OnSize(wxSizeEvent& event);
    void fitLabel();

    void OnIconClick(wxMouseEvent& event);

    wxStaticBitmap& m_icon;
    wxButton& m_button;
    wxString m_text;
    int m_type = -1;  // the status type shown; -1: nothing shown yet
    wxString m_description;
    bool m_connected = false;
};

}  // namespace vemba
