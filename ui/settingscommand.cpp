#include "settingscommand.h"

#include <wx/utils.h>

#include "chatsettings.h"
#include "othernetworks.h"
#include "settingswindow.h"
#include "textconv.h"

namespace vemba {

namespace {

const long DefaultPort = 8989;
const long DefaultStatusType = 1;  // Available

// The values the running program may hold apart from the file (a nick given for this run
// only, a status chosen from the menu), as the dialog shows them; see StoreDialog for when
// they are written.
struct Shown {
    wxString port;
    wxString nick;
    int statusType = DefaultStatusType;
    wxString description;
};

int ChoiceIndex(const SettingsWindow& dialog, long type) {
    // A type the choice has no entry for shows the default instead.
    return type < 0 || type >= static_cast<long>(dialog.m_chcStatus->GetCount())
               ? DefaultStatusType
               : static_cast<int>(type);
}

// The values as the file holds them, as the dialog would show them.
Shown FileValues(const SettingsWindow& dialog, const wxConfigBase& config) {
    Shown file;
    file.port = wxString::Format("%ld", config.ReadLong("/Global/Port", DefaultPort));
    file.nick = config.Read("/Global/Nick", wxGetUserName());
    file.statusType = ChoiceIndex(dialog, config.ReadLong("/Status/Type", DefaultStatusType));
    file.description = config.Read("/Status/Description", wxString());
    return file;
}

// The nick and status the engine runs with; those of the file before the first start, when
// the engine has none yet.
Shown CurrentValues(const Shown& file, const OwnPeer& engine) {
    const std::string nick = engine.GetName();
    if (nick.empty()) return file;
    Shown shown = file;
    const zolt::Status status = engine.GetStatus();
    shown.nick = FromEngineName(nick);
    shown.statusType = status.GetType();
    shown.description = FromEngineText(status.GetDescription());
    return shown;
}

void FillDialog(SettingsWindow& dialog, const wxConfigBase& config, const Shown& shown) {
    dialog.m_txtPort->SetValue(shown.port);
    dialog.m_txtNick->SetValue(shown.nick);
    dialog.m_chcStatus->SetSelection(shown.statusType);
    dialog.m_txtDescription->SetValue(shown.description);
    dialog.m_chkProtoMonitor->SetValue(config.ReadLong("/ProtoMonitor/OnStartup", 0) != 0);
    dialog.m_txtOtherNetworks->SetValue(config.Read(OtherNetworks::Key, wxString()));

    const ChatSettings chat = ChatSettings::Read(config);
    dialog.m_chkOpenWindows->SetValue(chat.openWindows);
    dialog.m_chkNotify->SetValue(chat.notify);
    dialog.m_chkKeepHistory->SetValue(chat.keepHistory);
}

bool StatusChanged(const SettingsWindow& dialog, const Shown& shown) {
    return dialog.m_chcStatus->GetSelection() != shown.statusType ||
           dialog.m_txtDescription->GetValue() != shown.description;
}

// A value is written when the user changed it, or when what the dialog showed is the file's
// own: one the program runs with apart from the file (given for this run, or a status
// chosen from the menu) stays out of it unless the user changes it here.
void StoreDialog(const SettingsWindow& dialog, wxConfigBase& config, const Shown& shown,
                 const Shown& file) {
    const wxString port = dialog.m_txtPort->GetValue();
    if (port != shown.port || shown.port == file.port) {
        config.Write("/Global/Port", static_cast<long>(SettingsWindow::ParsePort(port)));
    }
    const wxString nick = dialog.m_txtNick->GetValue();
    if (nick != shown.nick || shown.nick == file.nick) config.Write("/Global/Nick", nick);
    if (StatusChanged(dialog, shown) || !StatusChanged(dialog, file)) {
        config.Write("/Status/Type", static_cast<long>(dialog.m_chcStatus->GetSelection()));
        config.Write("/Status/Description", dialog.m_txtDescription->GetValue());
    }
    config.Write("/ProtoMonitor/OnStartup", dialog.m_chkProtoMonitor->GetValue());
    config.Write(OtherNetworks::Key, dialog.m_txtOtherNetworks->GetValue());

    ChatSettings chat;
    chat.openWindows = dialog.m_chkOpenWindows->GetValue();
    chat.notify = dialog.m_chkNotify->GetValue();
    chat.keepHistory = dialog.m_chkKeepHistory->GetValue();
    chat.Write(config);
}

// The nick and status go to the engine at once, which tells the peers. Before the first
// start the engine has no nick yet: the start reads them from the file.
void ApplyToEngine(const SettingsWindow& dialog, const Shown& shown, OwnPeer& engine) {
    // The dialog has checked every entry, so nothing is dropped here.
    engine.SetOtherNetworks(ParseOtherNetworks(dialog.m_txtOtherNetworks->GetValue()).addresses);
    if (engine.GetName().empty()) return;
    if (dialog.m_txtNick->GetValue() != shown.nick) {
        engine.SetName(ToEngineName(dialog.m_txtNick->GetValue()));
    }
    if (StatusChanged(dialog, shown)) {
        // The choice's first entry is no status to send: the start uses Available for it.
        const int type = dialog.m_chcStatus->GetSelection();
        engine.SetStatus(zolt::Status(
            static_cast<zolt::Status::Type>(type == 0 ? zolt::Status::Available : type),
            ToEngineDescription(dialog.m_txtDescription->GetValue())));
    }
}

}  // namespace

bool RunSettingsCommand(wxWindow* parent, wxConfigBase& config, OwnPeer& engine) {
    SettingsWindow dialog(parent);
    const Shown file = FileValues(dialog, config);
    const Shown shown = CurrentValues(file, engine);
    FillDialog(dialog, config, shown);
    if (dialog.ShowModal() != wxID_OK) {
        return false;
    }
    StoreDialog(dialog, config, shown, file);
    ApplyToEngine(dialog, shown, engine);
    return true;
}

}  // namespace vemba
