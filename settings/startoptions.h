#pragma once

#include <wx/string.h>

#include <optional>

namespace vemba {

// What the command line asks of one run of the program. The values override the settings
// file's for that run only: they are never written back to the file.
struct StartOptions {
    wxString configPath;  // absolute; empty for the default settings file
    std::optional<unsigned short> port;
    std::optional<wxString> nick;  // never empty, at most MaxNickBytes as UTF-8
    wxString resourceBundle;       // the resources.xrs to load; empty: beside the program
};

}  // namespace vemba
