#pragma once

#include <wx/string.h>

namespace vemba {

// The name of the single-instance lock (and so of the raise socket beside it) for a user and
// a settings file: "<appName>-<user>" for the default file, as it always was, and
// "<appName>-<user>-<16 hex digits of the path>" for any other, so that each settings file
// is an identity that runs once, beside the others.
wxString LockName(const wxString& appName, const wxString& user, const wxString& configPath,
                  const wxString& defaultConfigPath);

}  // namespace vemba
