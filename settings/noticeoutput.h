#pragma once

#include <wx/msgout.h>
#include <wx/string.h>

#include <vector>

namespace vemba {

// Where the program's messages about its settings and its start go: each line to stderr
// at once, and kept, so that the main window can show them too (there is no message box
// for them: nobody should have to answer one before the program has started).
class NoticeOutput : public wxMessageOutput {
public:
    void Output(const wxString& text) override;

    // The messages so far, oldest first, without the leading "dravik: " and the line end.
    const std::vector<wxString>& Notices() const { return m_notices; }

private:
    wxMessageOutputStderr m_stderr;
    std::vector<wxString> m_notices;
};

}  // namespace vemba
