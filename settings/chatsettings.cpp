#include "chatsettings.h"

namespace vemba {

ChatSettings ChatSettings::Read(const wxConfigBase& config) {
    const ChatSettings defaults;
    ChatSettings settings;
    settings.openWindows = config.ReadBool(OpenWindowsKey, defaults.openWindows);
    settings.notify = config.ReadBool(NotifyKey, defaults.notify);
    settings.keepHistory = config.ReadBool(KeepHistoryKey, defaults.keepHistory);
    return settings;
}

void ChatSettings::Write(wxConfigBase& config) const {
    config.Write(OpenWindowsKey, openWindows);
    config.Write(NotifyKey, notify);
    config.Write(KeepHistoryKey, keepHistory);
}

}  // namespace vemba
