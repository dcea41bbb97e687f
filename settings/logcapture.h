#pragma once

#include <wx/log.h>

#include <vector>

namespace vemba {

// While it exists, the active log target: the toolkit's errors and warnings are collected
// instead of shown (the GUI target shows each in a modal box). The previous target comes
// back when it is destroyed.
class LogCapture : public wxLog {
public:
    struct Record {
        wxLogLevel level;
        wxString text;
    };

    LogCapture();
    ~LogCapture() override;
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const std::vector<Record>& Records() const { return m_records; }

protected:
    void DoLogRecord(wxLogLevel level, const wxString& text, const wxLogRecordInfo& info) override;

private:
    wxLog* m_previous;  // not owned
    std::vector<Record> m_records;
};

}  // namespace vemba
