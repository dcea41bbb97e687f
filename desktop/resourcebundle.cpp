/*
 * Works out where the resource bundle may lie relative to a given executable path, picks the first
 * of those places holding a file, and words the message for when none does. ResourceBundlePlaces
 * builds the list, in the order it is searched, that FindResourceBundle and
 * MissingResourceBundleText both take; ExecutablePath reads the running program's path from /proc.
 */
#include "resourcebundle.h"

#include <unistd.h>
#include <wx/filename.h>

#include <climits>

namespace vemba {

namespace {

const char kBundleName[] = "resources.xrs";

wxString PlaceIn(const wxString& directory) {
    wxFileName place(directory, kBundleName);
    // Dots are resolved, so "/opt/x/bin" with "/../share/dravik" gives
    // "/opt/x/share/dravik/resources.xrs".
    place.Normalize(wxPATH_NORM_DOTS | wxPATH_NORM_ABSOLUTE);
    return place.GetFullPath();
}

}  // namespace

std::vector<wxString> ResourceBundlePlaces(const wxString& executablePath) {
    const wxString directory = wxFileName(executablePath).GetPath();
    return {PlaceIn(directory), PlaceIn(directory + "/../share/dravik")};
}

wxString FindResourceBundle(const std::vector<wxString>& places) {
    for (const wxString& place : places) {
        if (wxFileName::FileExists(place)) {
            return place;
        }
    }
    return wxString();
}

wxString MissingResourceBundleText(const std::vector<wxString>& places) {
    wxString text = "dravik: cannot find its resource bundle resources.xrs; looked for\n";
    for (const wxString& place : places) {
        text += "  " + place + "\n";
    }
    return text +
           "dravik: install it again, or keep resources.xrs beside the program or in "
           "share/dravik/ beside its bin/ folder\n";
}

wxString ExecutablePath() {
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
    // A failed read (-1) or an empty link yields the empty path.
    if (length <= 0) {
        return wxString();
    }
    // readlink writes no terminating NUL, so the length bounds the conversion.
    return wxString(path, *wxConvFileName, static_cast<size_t>(length));
}

}  // namespace vemba
