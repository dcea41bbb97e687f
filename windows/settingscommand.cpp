/*
 * Fills the settings dialog from the config, runs it modally and, on OK, writes every field back
 * under the key it was read from. The network list also goes straight to the engine. FillDialog
 * and StoreDialog mirror each other key by key, so a new setting needs a line in both with the
 * same key and default. Nothing is written when the dialog is cancelled.
 */
#include "settingscommand.h"

#include <wx/utils.h>

#include "chatsettings.h"
#include "othernetworks.h"
#include "settingswindow.h"

namespace vemba {

namespace {

const long DefaultPort = 8989;
const long DefaultStatusType = 1;  // Available

void FillDialog(SettingsWindow& dialog, wxConfigBase& config) {
    dialog.m_txtPort->SetValue(
        wxString::Format("%ld", config.ReadLong("/Global/Port", DefaultPort)));
    dialog.m_txtNick->SetValue(config.Read("/Global/Nick", wxGetUserName()));

    // A stored type the choice has no entry for shows the default instead.
    long type = config.ReadLong("/Status/Type", DefaultStatusType);
    if (type < 0 || type >= static_cast<long>(dialog.m_chcStatus->GetCount())) {
        type = DefaultStatusType;
    }
    dialog.m_chcStatus->SetSelection(static_cast<int>(type));

    dialog.m_txtDescription->SetValue(config.Read("/Status/Description", wxString()));
    dialog.m_chkProtoMonitor->SetValue(config.ReadLong("/ProtoMonitor/OnStartup", 0) != 0);
    dialog.m_txtOtherNetworks->SetValue(config.Read(OtherNetworks::Key, wxString()));

    const ChatSettings chat = ChatSettings::Read(config);
    dialog.m_chkOpenWindows->SetValue(chat.openWindows);
    dialog.m_chkNotify->SetValue(chat.notify);
    dialog.m_chkKeepHistory->SetValue(chat.keepHistory);
}

void StoreDialog(const SettingsWindow& dialog, wxConfigBase& config) {
    // OnOK refuses a port that ParsePort turns into 0, so the value written here lies between 1
    // and 65535.
    config.Write("/Global/Port",
                 static_cast<long>(SettingsWindow::ParsePort(dialog.m_txtPort->GetValue())));
    config.Write("/Global/Nick", dialog.m_txtNick->GetValue());
    config.Write("/Status/Type", static_cast<long>(dialog.m_chcStatus->GetSelection()));
    config.Write("/Status/Description", dialog.m_txtDescription->GetValue());
    // Written as a bool, but FillDialog reads it back with ReadLong and tests for non-zero, so
    // both forms of the stored value work.
    config.Write("/ProtoMonitor/OnStartup", dialog.m_chkProtoMonitor->GetValue());
    config.Write(OtherNetworks::Key, dialog.m_txtOtherNetworks->GetValue());

    ChatSettings chat;
    chat.openWindows = dialog.m_chkOpenWindows->GetValue();
    chat.notify = dialog.m_chkNotify->GetValue();
    chat.keepHistory = dialog.m_chkKeepHistory->GetValue();
    chat.Write(config);
}

}  // namespace

bool RunSettingsCommand(wxWindow* parent, wxConfigBase& config, zolt::Client& engine) {
    SettingsWindow dialog(parent);
    FillDialog(dialog, config);
    // Cancelling or closing the dialog leaves the config and the engine as they were.
    if (dialog.ShowModal() != wxID_OK) {
        return false;
    }
    StoreDialog(dialog, config);
    // The dialog has checked every entry, so nothing is dropped here.
    engine.SetOtherNetworks(ParseOtherNetworks(dialog.m_txtOtherNetworks->GetValue()).addresses);
    return true;
}

}  // namespace vemba
