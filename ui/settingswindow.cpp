/*
 * Loads the settings dialog from its resource and checks the entries when OK is pressed: the port,
 * a nick that is not empty, a nick and description within their byte limits as sent, and other
 * networks that parse as IPv4 addresses. On the first failure it shows a message, focuses the
 * field and returns without skipping the event, so the dialog stays open.
 */
#include "settingswindow.h"

#include <wx/msgdlg.h>
#include <wx/xrc/xmlres.h>

#include "othernetworks.h"
#include "startupsettings.h"
#include "textconv.h"

namespace vemba {

// clang-format off
wxBEGIN_EVENT_TABLE(SettingsWindow, wxDialog)
    EVT_BUTTON(wxID_OK, SettingsWindow::OnOK)
wxEND_EVENT_TABLE();
// clang-format on

SettingsWindow::SettingsWindow(wxWindow* parent) {
    // Each control below is looked up by its name in the loaded resource, so each name must match
    // an entry there.
    wxXmlResource::Get()->LoadDialog(this, parent, "SettingsDialog");
    m_txtPort = XRCCTRL(*this, "txtPort", wxTextCtrl);
    m_txtNick = XRCCTRL(*this, "txtNick", wxTextCtrl);
    m_chcStatus = XRCCTRL(*this, "chcStatus", wxChoice);
    m_txtDescription = XRCCTRL(*this, "txtDescription", wxTextCtrl);
    m_chkProtoMonitor = XRCCTRL(*this, "chkProtoMonitor", wxCheckBox);
    m_txtOtherNetworks = XRCCTRL(*this, "txtOtherNetworks", wxTextCtrl);
    m_chkOpenWindows = XRCCTRL(*this, "chkOpenWindows", wxCheckBox);
    m_chkNotify = XRCCTRL(*this, "chkNotify", wxCheckBox);
    m_chkKeepHistory = XRCCTRL(*this, "chkKeepHistory", wxCheckBox);
}

SettingsWindow::~SettingsWindow() = default;

unsigned long SettingsWindow::ParsePort(const wxString& text) {
    // The same rule as for the port read at start-up.
    return vemba::ParsePort(text);
}

void SettingsWindow::OnOK(wxCommandEvent& event) {
    if (ParsePort(m_txtPort->GetValue()) == 0) {
        RefuseText(m_txtPort, "Invalid port number.");
        return;
    }
    // This check comes before the length check, so an empty nick is refused without being
    // measured; the field only takes focus because it has nothing to select.
    if (m_txtNick->IsEmpty()) {
        Refuse("Nick can't be empty.");
        m_txtNick->SetFocus();
        return;
    }
    // Measured as sent, in UTF-8, where a character may take several bytes: a longer nick
    // would reach peers cut.
    if (ToEngineText(m_txtNick->GetValue()).size() > MaxNickBytes) {
        RefuseText(m_txtNick,
                   wxString::Format("Nick is too long (at most %zu bytes).", MaxNickBytes));
        return;
    }
    // Measured as sent, like the nick.
    if (ToEngineText(m_txtDescription->GetValue()).size() > MaxDescriptionBytes) {
        RefuseText(
            m_txtDescription,
            wxString::Format("Description is too long (at most %zu bytes).", MaxDescriptionBytes));
        return;
    }
    const OtherNetworks networks = ParseOtherNetworks(m_txtOtherNetworks->GetValue());
    if (!networks.rejected.empty()) {
        RefuseText(m_txtOtherNetworks,
                   wxString::Format("\"%s\" is not an IPv4 address.", networks.rejected.front()));
        return;
    }
    // Skip passes the event on to the dialog's own OK handling, which closes it with wxID_OK.
    event.Skip();
}

// Selecting the whole entry lets the user retype it at once.
void SettingsWindow::RefuseText(wxTextCtrl* field, const wxString& message) {
    Refuse(message);
    field->SelectAll();
    field->SetFocus();
}

void SettingsWindow::Refuse(const wxString& message) {
    wxMessageBox(message, GetTitle(), wxOK | wxCENTRE);
}

}  // namespace vemba
