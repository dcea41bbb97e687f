/*
 * Builds the About text from a fixed description and the wxWidgets version string, and shows it in
 * a centred message box.
 */
#include "aboutbox.h"

#include <wx/msgdlg.h>
#include <wx/version.h>

namespace vemba {

wxString AboutText() {
    return wxString("Simple application for LAN communications based on ZOLT protocol ;)\n") +
           wxVERSION_STRING + "-Linux" + "-Unicode build" + "\n";
}

void ShowAboutBox() {
    wxMessageBox(AboutText(), "About...", wxOK | wxCENTRE);
}

}  // namespace vemba
