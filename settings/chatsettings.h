#pragma once

#include <wx/confbase.h>

namespace vemba {

// How the program deals with chat messages. Stored by the settings dialog and read again
// whenever they are needed, so a change applies at once; everything is on by default.
struct ChatSettings {
    static constexpr const char* OpenWindowsKey = "/Chat/OpenWindows";
    static constexpr const char* NotifyKey = "/Chat/Notify";
    static constexpr const char* KeepHistoryKey = "/Chat/KeepHistory";

    bool openWindows = true;  // a new message opens its chat window
    bool notify = true;       // a new message is announced
    bool keepHistory = true;  // conversations are kept

    static ChatSettings Read(const wxConfigBase& config);
    // Writes all three, as "1" or "0".
    void Write(wxConfigBase& config) const;
};

}  // namespace vemba
