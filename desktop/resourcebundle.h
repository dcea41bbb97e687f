#pragma once

#include <wx/string.h>

#include <vector>

namespace vemba {

// The places the program looks for its resource bundle resources.xrs, in order: beside the
// executable (a build tree), then ../share/dravik/ relative to it (an installed tree under
// any prefix), so that no installation path is compiled in. Full, normalised paths.
std::vector<wxString> ResourceBundlePlaces(const wxString& executablePath);

// The first of the places that holds a file; empty when none does.
wxString FindResourceBundle(const std::vector<wxString>& places);

// What the program says when none of the places holds the bundle: both paths, and what to do.
wxString MissingResourceBundleText(const std::vector<wxString>& places);

// This program's executable as the system knows it (/proc/self/exe), links resolved; empty
// when it cannot be read.
wxString ExecutablePath();

}  // namespace vemba
