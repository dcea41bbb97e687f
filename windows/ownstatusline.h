#pragma once

#include <wx/button.h>

#include "zolt/status.h"

namespace vemba {

// The main window's line with the user's own presence: the status icon, the type and the
// description ("Away: at lunch"), or "Offline" while not connected. It is a button: the main
// window offers the status menu when it is pressed.
class OwnStatusLine {
public:
    // button outlives the object; its label and icon are set here.
    explicit OwnStatusLine(wxButton& button);

    // Shows status, or Offline; does nothing when that is already shown.
    void Show(const zolt::Status& status, bool connected);
    // The text shown in full (the button's label may be cut to its width).
    const wxString& Text() const { return m_text; }

private:
    void OnSize(wxSizeEvent& event);
    void fitLabel();

    wxButton& m_button;
    wxString m_text;
    int m_type = -1;  // the status type shown; -1: nothing shown yet
    wxString m_description;
    bool m_connected = false;
};

}  // namespace vemba
