#include "config.h"

#include <wx/debug.h>
#include <wx/mstream.h>

#include "fileaccess.h"
#include "logcapture.h"
#include "settingstext.h"

namespace vemba {

namespace {

// Skipped lines named one by one; the rest are counted. A binary file has hundreds.
const size_t MaxNamedLines = 10;

wxMessageOutput& StandardError() {
    static wxMessageOutputStderr output;
    return output;
}

// While it exists, the toolkit's assertion failures are ignored. wxFileConfig asserts on a
// group header that appears a second time, which a user may well write by hand and whose
// entries it reads all the same; at start-up that must not become a message box.
class AssertsIgnored {
public:
    AssertsIgnored() : m_previous(wxSetAssertHandler(nullptr)) {}
    ~AssertsIgnored() { wxSetAssertHandler(m_previous); }
    AssertsIgnored(const AssertsIgnored&) = delete;
    AssertsIgnored& operator=(const AssertsIgnored&) = delete;

private:
    wxAssertHandler_t m_previous;
};

}  // namespace

// The file as found and the text the parser gets, with the toolkit's messages held back
// while the base class parses it: a Source lives until the constructor has finished.
struct Config::Source {
    explicit Source(const wxString& path)
        : file(ReadWholeFile(path)),
          text(ScanSettingsText(file.bytes)),
          stream(text.readable.data(), text.readable.size()) {}

    const FileContent file;
    const SettingsText text;
    wxMemoryInputStream stream;
    LogCapture log;
    AssertsIgnored asserts;
};

Config::Config(const wxString& appName, const wxString& localFilename)
    : Config(appName, localFilename, StandardError()) {}

Config::Config(const wxString& appName, const wxString& localFilename, wxMessageOutput& report)
    : Config(appName, localFilename, report, Source(localFilename)) {}

Config::Config(const wxString& appName, const wxString& localFilename, wxMessageOutput& report,
               Source&& source)
    : wxFileConfig(source.stream, wxConvUTF8), m_path(localFilename), m_report(report) {
    // Built from a stream, the base class has no file name and writes nothing itself.
    DisableAutoSave();
    SetAppName(appName);
    // A "$" in a nickname or a description is text, not a variable to replace.
    SetExpandEnvVars(false);

    // The scan has taken out every line the parser would refuse; it only warns about lines
    // it reads all the same (a repeated name, text after a header), and numbers lines
    // without those taken out, so warnings are not passed on.
    for (const LogCapture::Record& record : source.log.Records()) {
        if (record.level <= wxLOG_Error) {
            m_report.Printf("dravik: %s: %s\n", m_path, Printable(record.text, 200));
        }
    }
    if (!source.file.error.empty()) {
        m_noWriting = source.file.error;
        m_report.Printf("dravik: %s; the settings will not be saved\n", source.file.error);
    } else if (!source.text.skipped.empty()) {
        KeepUnreadableFile(source);
    }
    m_fileText = Serialize();
}

Config::~Config() {
    Flush();
}

bool Config::Flush(bool /* currentOnly */) {
    const std::string text = Serialize();
    if (text == m_fileText) {
        return true;
    }
    const wxString error = m_noWriting.empty() ? WriteFileAtomically(m_path, text) : m_noWriting;
    if (error.empty()) {
        m_fileText = text;
        return true;
    }
    if (!m_failureReported) {
        m_failureReported = true;
        m_report.Printf("dravik: Settings could not be saved: %s\n", error);
    }
    return false;
}

void Config::KeepUnreadableFile(const Source& source) {
    m_readWhole = false;
    const std::vector<SettingsText::Skipped>& skipped = source.text.skipped;
    for (size_t i = 0; i < skipped.size() && i < MaxNamedLines; ++i) {
        wxString message = wxString::Format("dravik: %s: line %zu skipped (%s)", m_path,
                                            skipped[i].line, skipped[i].why);
        if (!skipped[i].text.empty()) {
            message += ": " + Printable(skipped[i].text);
        }
        m_report.Output(message + "\n");
    }
    if (skipped.size() > MaxNamedLines) {
        m_report.Printf("dravik: %s: %zu more lines skipped\n", m_path,
                        skipped.size() - MaxNamedLines);
    }

    const wxString backup = BackupPath(m_path);
    const wxString error = WriteFileAtomically(backup, source.file.bytes, source.file.mode);
    if (error.empty()) {
        m_report.Printf("dravik: %s could not be read whole; it is kept as it was in %s\n", m_path,
                        backup);
        return;
    }
    m_noWriting = "no copy of the unreadable " + m_path + " could be kept: " + error;
    m_report.Printf("dravik: %s could not be read whole, and no copy of it could be kept: %s\n",
                    m_path, error);
}

std::string Config::Serialize() {
    wxMemoryOutputStream out;
    Save(out, wxConvUTF8);
    std::string text(out.GetLength(), '\0');
    if (!text.empty()) {
        out.CopyTo(&text[0], text.size());
    }
    return text;
}

}  // namespace vemba
