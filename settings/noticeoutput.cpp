/*
 * Echoes each message to stderr and keeps a trimmed copy.
 */
#include "noticeoutput.h"

namespace vemba {

void NoticeOutput::Output(const wxString& text) {
    m_stderr.Output(text);
    wxString notice = text;
    // Without the prefix, notice is left whole.
    notice.StartsWith("dravik: ", &notice);
    while (notice.EndsWith("\n")) {
        notice.RemoveLast();
    }
    m_notices.push_back(notice);
}

}  // namespace vemba
