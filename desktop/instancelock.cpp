#include "instancelock.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "fileaccess.h"
#include "logcapture.h"
#include "settingstext.h"

namespace vemba {

namespace {

void Forward(const LogCapture& log, wxMessageOutput& report) {
    for (const LogCapture::Record& record : log.Records()) {
        report.Printf("dravik: %s\n", Printable(record.text, 200));
    }
}

bool Usable(const wxString& directory) {
    return !directory.empty() && ReadOnlyReason(directory).empty();
}

// directory, made for us alone when missing. In a directory everyone may write to, a name
// that someone else took first must not be used: refused unless it is a real directory
// (no link) of ours that nobody else may enter. Empty, with problem set, when refused.
wxString OwnDirectory(const wxString& directory, wxString& problem) {
    if (mkdir(directory.fn_str(), S_IRWXU) != 0 && errno != EEXIST) {
        problem = "cannot create " + directory + ": " + wxString(std::strerror(errno));
        return wxString();
    }
    struct stat st;
    if (lstat(directory.fn_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid() ||
        (st.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        problem = directory + " is no directory of this user's alone";
        return wxString();
    }
    problem = ReadOnlyReason(directory);
    return problem.empty() ? directory : wxString();
}

}  // namespace

InstanceLock::InstanceLock(const wxString& name, const wxString& directory, wxMessageOutput& report)
    : m_report(report) {
    if (directory.empty()) {
        return;
    }
    LogCapture log;
    m_checker = std::make_unique<wxSingleInstanceChecker>();
    m_checker->Create(name, directory);
    Forward(log, m_report);
}

InstanceLock::~InstanceLock() {
    LogCapture log;
    m_checker.reset();
    Forward(log, m_report);
}

bool InstanceLock::AnotherRunning() const {
    return m_checker && m_checker->IsAnotherRunning();
}

wxString LockDirectory(const wxString& home, const wxString& runtimeDir, const wxString& tmpRoot,
                       wxMessageOutput& report) {
    if (Usable(home)) {
        return home;
    }
    if (Usable(runtimeDir)) {
        return runtimeDir;
    }
    wxString problem;
    const wxString own = OwnDirectory(
        wxString::Format("%s/dravik-%lu", tmpRoot, static_cast<unsigned long>(geteuid())), problem);
    if (own.empty()) {
        report.Printf(
            "dravik: no directory for the single-instance lock (%s); a second start "
            "will not be refused\n",
            problem);
    }
    return own;
}

}  // namespace vemba
