#pragma once

#include <wx/fileconf.h>
#include <wx/msgout.h>

#include <string>

namespace vemba {

// The program's settings file, "dravik.cfg" in the home directory.
//
// Reading never shows a message box: a line that cannot be read is skipped and named in
// report, and a file that could not be read whole is first kept byte for byte as
// localFilename + ".bak". Lines and groups the program does not know stay as they are.
//
// Writing happens in Flush, which the destructor calls at exit, and only when the
// settings changed: atomically (a temporary file renamed over the old one), and never
// over a file or into a directory that is read-only. A failure is reported once.
class Config : public wxFileConfig {
public:
    // appName "dravik", the file's full path; messages go to stderr.
    Config(const wxString& appName, const wxString& localFilename);
    // As above, messages (lines starting "dravik: ") go to report, which must outlive
    // this object.
    Config(const wxString& appName, const wxString& localFilename, wxMessageOutput& report);
    ~Config() override;
    Config(const Config&) = delete;
    Config& operator=(const Config&) = delete;

    // Writes the settings when they differ from what the file was found or last written
    // with. False when that was needed and failed.
    bool Flush(bool currentOnly = false) override;

    // False when lines had to be skipped while reading.
    bool ReadWhole() const { return m_readWhole; }

    static wxString BackupPath(const wxString& path) { return path + ".bak"; }

private:
    struct Source;
    Config(const wxString& appName, const wxString& localFilename, wxMessageOutput& report,
           Source&& source);

    // Reports the skipped lines and keeps the file as it was found; without that copy the
    // file must not be written.
    void KeepUnreadableFile(const Source& source);
    // The settings as the file would hold them.
    std::string Serialize();

    const wxString m_path;
    wxMessageOutput& m_report;
    std::string m_fileText;  // what the file holds, as far as this object knows, serialized
    wxString m_noWriting;    // why the file must not be written at all; empty when it may
    bool m_readWhole = true;
    bool m_failureReported = false;
};

}  // namespace vemba
