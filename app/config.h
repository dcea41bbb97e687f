#pragma once

#include <wx/fileconf.h>

namespace vemba {

// The program's settings file, "dravik.cfg" in the home directory. Written only when the
// object is destroyed at exit.
class Config : public wxFileConfig {
public:
    // appName "dravik", the file's full path.
    Config(const wxString& appName, const wxString& localFilename);
    ~Config() override = default;
};

}  // namespace vemba
