/*
 * Settings object on one local file only; wxConvAuto detects the file's encoding when read.
 */
#include "config.h"

#include <wx/convauto.h>

namespace vemba {

Config::Config(const wxString& appName, const wxString& localFilename)
    : wxFileConfig(appName, wxEmptyString, localFilename, wxEmptyString, wxCONFIG_USE_LOCAL_FILE,
                   wxConvAuto()) {}

}  // namespace vemba
