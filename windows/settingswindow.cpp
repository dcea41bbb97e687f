/*
 * Loads the settings dialog from the XRC resource and looks up its fields by resource name. It
 * then checks the fields when OK is pressed. OnOK tests the port, the nick and the other networks
 * in that order. On the first failure it shows a message box titled like the dialog and puts focus
 * on the field at fault. Only when every check passes does the click go on to the dialog's default
 * OK handling.
 */
#include "settingswindow.h"

#include <wx/msgdlg.h>
#include <wx/xrc/xmlres.h>

#include "othernetworks.h"

namespace vemba {

namespace {

const unsigned long MaxPort = 65535;

}  // namespace

// clang-format off
wxBEGIN_EVENT_TABLE(SettingsWindow, wxDialog)
    EVT_BUTTON(wxID_OK, SettingsWindow::OnOK)
wxEND_EVENT_TABLE();
// clang-format on

SettingsWindow::SettingsWindow(wxWindow* parent) {
    wxXmlResource::Get()->LoadDialog(this, parent, "SettingsDialog");
    m_txtPort = static_cast<wxTextCtrl*>(FindWindow(XRCID("txtPort")));
    m_txtNick = static_cast<wxTextCtrl*>(FindWindow(XRCID("txtNick")));
    m_chcStatus = static_cast<wxChoice*>(FindWindow(XRCID("chcStatus")));
    m_txtDescription = static_cast<wxTextCtrl*>(FindWindow(XRCID("txtDescription")));
    m_chkProtoMonitor = static_cast<wxCheckBox*>(FindWindow(XRCID("chkProtoMonitor")));
    m_txtOtherNetworks = static_cast<wxTextCtrl*>(FindWindow(XRCID("txtOtherNetworks")));
}

SettingsWindow::~SettingsWindow() = default;

unsigned long SettingsWindow::ParsePort(const wxString& text) {
    // strtoul rules: leading spaces and one sign pass, anything after the digits fails.
    // A value outside the UDP port range would silently become another port later.
    unsigned long value = 0;
    // Port 0 also comes back as 0, so 0 means refused: "70000" gives 0 and "8989" gives 8989.
    if (!text.ToULong(&value, 10) || value > MaxPort) {
        return 0;
    }
    return value;
}

void SettingsWindow::OnOK(wxCommandEvent& event) {
    // Each failed check returns without Skip, so the dialog stays open for the user to correct the
    // entry.
    if (ParsePort(m_txtPort->GetValue()) == 0) {
        RefuseText(m_txtPort, "Invalid port number.");
        return;
    }
    if (m_txtNick->IsEmpty()) {
        Refuse("Nick can't be empty.");
        m_txtNick->SetFocus();
        return;
    }
    const OtherNetworks networks = ParseOtherNetworks(m_txtOtherNetworks->GetValue());
    if (!networks.rejected.empty()) {
        RefuseText(m_txtOtherNetworks,
                   wxString::Format("\"%s\" is not an IPv4 address.", networks.rejected.front()));
        return;
    }
    // Skip lets the default handler end the modal loop with wxID_OK; without it OK would never
    // close the dialog.
    event.Skip();
}

void SettingsWindow::RefuseText(wxTextCtrl* field, const wxString& message) {
    Refuse(message);
    // Selecting the whole text lets the user's next typing replace the refused entry.
    field->SelectAll();
    field->SetFocus();
}

void SettingsWindow::Refuse(const wxString& message) {
    wxMessageBox(message, GetTitle(), wxOK | wxCENTRE);
}

}  // namespace vemba
