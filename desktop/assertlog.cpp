/*
 * Replaces the toolkit's assertion handler with one that writes each failed check to standard
 * error once per source place, guarding the shared record with a mutex.
 */
#include "assertlog.h"

#include <wx/debug.h>
#include <wx/msgout.h>
#include <wx/string.h>

#include <mutex>
#include <set>
#include <string>
#include <utility>

namespace vemba {

namespace {

std::mutex gReportedLock;
// The places already reported; a check that fails in a loop is named once.
std::set<std::pair<std::string, int>> gReported;

void Report(const wxString& file, int line, const wxString& func, const wxString& cond,
            const wxString& msg) {
    {
        std::lock_guard<std::mutex> lock(gReportedLock);
        // emplace fails for a file and line already recorded, so that repeat returns before
        // printing.
        if (!gReported.emplace(file.ToStdString(), line).second) return;
    }
    wxString text = wxString::Format("dravik: toolkit assertion failed in %s (%s:%d): %s", func,
                                     file, line, cond);
    // The optional message follows the condition in parentheses.
    if (!msg.empty()) text << " (" << msg << ")";
    wxMessageOutputStderr().Printf("%s; carrying on\n", text);
}

}  // namespace

void LogToolkitAssertions() {
    wxSetAssertHandler(&Report);
}

}  // namespace vemba
