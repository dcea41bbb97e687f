#pragma once

#include <wx/msgout.h>
#include <wx/snglinst.h>

#include <memory>

namespace vemba {

// The lock that lets one login run the program only once at a time: a lock file named name
// in directory. Problems taking or releasing it go to report, never to a message box;
// without a lock (an empty directory, or one that failed) the program runs unguarded.
class InstanceLock {
public:
    InstanceLock(const wxString& name, const wxString& directory, wxMessageOutput& report);
    // Releases the lock; report must still exist.
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    bool AnotherRunning() const;

private:
    wxMessageOutput& m_report;
    std::unique_ptr<wxSingleInstanceChecker> m_checker;  // null without a directory
};

// The directory for the lock file: home when we may write there; else runtimeDir (the
// per-user $XDG_RUNTIME_DIR, empty when unset) when we may; else "<tmpRoot>/dravik-<uid>",
// a directory of our own, made when missing and refused when anyone else could use it.
// Empty, and the reason reported, when none fits.
wxString LockDirectory(const wxString& home, const wxString& runtimeDir, const wxString& tmpRoot,
                       wxMessageOutput& report);

}  // namespace vemba
