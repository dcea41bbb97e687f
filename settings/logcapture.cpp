/*
 * Swaps in as the log target for its lifetime, restoring the previous one after.
 */
#include "logcapture.h"

namespace vemba {

LogCapture::LogCapture() : m_previous(wxLog::SetActiveTarget(this)) {}

LogCapture::~LogCapture() {
    wxLog::SetActiveTarget(m_previous);
}

void LogCapture::DoLogRecord(wxLogLevel level, const wxString& text, const wxLogRecordInfo&) {
    // Lower levels are more severe; informational ones are dropped.
    if (level <= wxLOG_Warning) {
        m_records.push_back({level, text});
    }
}

}  // namespace vemba
