#pragma once

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/textctrl.h>

namespace vemba {

// The modal dialog for the persistent settings. It only checks the port, the nickname, the
// lengths of nickname and description and the other networks on OK; filling it from the
// configuration and storing the result is the settings command's job.
class SettingsWindow : public wxDialog {
public:
    explicit SettingsWindow(wxWindow* parent);
    ~SettingsWindow() override;

    // Child windows of the dialog, not owned.
    wxTextCtrl* m_txtPort;
    wxTextCtrl* m_txtNick;
    wxChoice* m_chcStatus;
    wxTextCtrl* m_txtDescription;
    wxCheckBox* m_chkProtoMonitor;
    wxTextCtrl* m_txtOtherNetworks;
    wxCheckBox* m_chkOpenWindows;
    wxCheckBox* m_chkNotify;
    wxCheckBox* m_chkKeepHistory;

    // The port text as a number when it is a valid UDP port (1 to 65535, decimal, no
    // trailing characters), else 0.
    static unsigned long ParsePort(const wxString& text);

private:
    void OnOK(wxCommandEvent& event);
    void Refuse(const wxString& message);
    // Refuses the field's text: shows message, selects the text and focuses the field.
    void RefuseText(wxTextCtrl* field, const wxString& message);

    wxDECLARE_EVENT_TABLE();
};

}  // namespace vemba
