#pragma once

#include <wx/confbase.h>
#include <wx/msgout.h>

#include <string>
#include <vector>

#include "zolt/defs.h"
#include "zolt/status.h"

namespace vemba {

const unsigned short DefaultPort = 8989;

// The port text as a number when it is a valid UDP port (1 to 65535, decimal, no
// trailing characters), else 0.
unsigned long ParsePort(const wxString& text);

// The settings the program starts with, checked: a value it cannot use is replaced by its
// default, and a text is cut to what one datagram holds.
struct StartupSettings {
    unsigned short port = DefaultPort;
    std::string nick;     // as ToEngineName: UTF-8, at most MaxNickBytes
    zolt::Status status;  // type Available, Away or Busy; description as ToEngineDescription
    std::vector<zolt::HostId> otherNetworks;
};

// Reads the settings from config. Each value replaced or cut is reported once to report,
// one line each starting "dravik: ".
StartupSettings ReadStartupSettings(const wxConfigBase& config, wxMessageOutput& report);

}  // namespace vemba
