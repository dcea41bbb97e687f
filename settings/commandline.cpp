#include "commandline.h"

#include <wx/cmdline.h>
#include <wx/filename.h>
#include <wx/msgout.h>

#include <string>

#include "textconv.h"

namespace vemba {

namespace {

const long MinPort = 1;
const long MaxPort = 65535;

const wxCmdLineEntryDesc kOptions[] = {
    {wxCMD_LINE_SWITCH, "h", "help", "show this help and exit", wxCMD_LINE_VAL_NONE,
     wxCMD_LINE_OPTION_HELP},
    {wxCMD_LINE_SWITCH, nullptr, "version", "show the version and exit", wxCMD_LINE_VAL_NONE, 0},
    {wxCMD_LINE_OPTION, nullptr, "config",
     "use this settings file, an identity of its own, instead of ~/dravik.cfg",
     wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_OPTION, nullptr, "port", "use this UDP port (1-65535) for this run",
     wxCMD_LINE_VAL_NUMBER, 0},
    {wxCMD_LINE_OPTION, nullptr, "nick", "use this nickname for this run", wxCMD_LINE_VAL_STRING,
     0},
    {wxCMD_LINE_NONE, nullptr, nullptr, nullptr, wxCMD_LINE_VAL_NONE, 0}};

// Collects what the parser prints while it exists: without an application object there is
// nowhere else for it to go, and the caller decides which stream gets it.
class CapturedOutput : public wxMessageOutput {
public:
    CapturedOutput() : m_previous(wxMessageOutput::Set(this)) {}
    ~CapturedOutput() override { wxMessageOutput::Set(m_previous); }
    CapturedOutput(const CapturedOutput&) = delete;
    CapturedOutput& operator=(const CapturedOutput&) = delete;

    const wxString& Text() const { return m_text; }

protected:
    void Output(const wxString& text) override { m_text += text; }

private:
    wxMessageOutput* const m_previous;
    wxString m_text;
};

// The arguments as the parser takes them; the strings live as long as this object.
class ArgumentArray {
public:
    explicit ArgumentArray(const std::vector<wxString>& args) {
        for (const wxString& arg : args) {
            m_texts.push_back(arg.ToStdWstring());
        }
        for (std::wstring& text : m_texts) {
            m_pointers.push_back(text.data());
        }
        m_pointers.push_back(nullptr);
    }

    int Count() const { return static_cast<int>(m_texts.size()); }
    wxChar** Pointers() { return m_pointers.data(); }

private:
    std::vector<std::wstring> m_texts;
    std::vector<wxChar*> m_pointers;
};

CommandLine Exit(int status, const wxString& out, const wxString& err) {
    CommandLine line;
    line.run = false;
    line.exitStatus = status;
    line.out = out;
    line.err = err;
    return line;
}

// Each line of the parser's complaint as "dravik: ..." followed by the usage.
CommandLine UsageError(const wxString& complaint, const wxCmdLineParser& parser) {
    wxString err;
    wxString rest = complaint;
    rest.Trim();
    while (!rest.empty()) {
        err += "dravik: " + rest.BeforeFirst('\n') + "\n";
        rest = rest.AfterFirst('\n');
    }
    return Exit(UsageErrorStatus, wxString(), err + parser.GetUsageString());
}

// The checks the parser cannot make; empty when the values are usable.
wxString CheckValues(const wxCmdLineParser& parser, StartOptions& options) {
    wxString config;
    if (parser.Found("config", &config)) {
        if (config.empty()) {
            return "--config needs the name of a settings file";
        }
        wxFileName path(config);
        path.MakeAbsolute();
        options.configPath = path.GetFullPath();
    }
    long port = 0;
    if (parser.Found("port", &port)) {
        if (port < MinPort || port > MaxPort) {
            return wxString::Format("--port %ld is no port number from 1 to 65535", port);
        }
        options.port = static_cast<unsigned short>(port);
    }
    wxString nick;
    if (parser.Found("nick", &nick)) {
        if (nick.empty()) {
            return "--nick needs a nickname";
        }
        const size_t bytes = ToEngineText(nick).size();
        if (bytes > MaxNickBytes) {
            return wxString::Format("--nick has %zu bytes; a nickname may have at most %zu", bytes,
                                    MaxNickBytes);
        }
        options.nick = nick;
    }
    return wxString();
}

}  // namespace

wxString VersionText() {
    return "dravik " DRAVIK_VERSION;
}

CommandLine ReadCommandLine(const std::vector<wxString>& args) {
    ArgumentArray array(args);
    wxCmdLineParser parser(kOptions, array.Count(), array.Pointers());
    parser.SetLogo("dravik: a serverless messenger for the local network");
    int result = 0;
    wxString complaint;
    {
        CapturedOutput captured;
        result = parser.Parse(false);
        complaint = captured.Text();
    }
    if (result == -1) {
        return Exit(0, parser.GetUsageString(), wxString());
    }
    if (result != 0) {
        return UsageError(complaint, parser);
    }
    if (parser.Found("version")) {
        return Exit(0, VersionText() + "\n", wxString());
    }
    CommandLine line;
    const wxString problem = CheckValues(parser, line.options);
    if (!problem.empty()) {
        return UsageError(problem, parser);
    }
    return line;
}

}  // namespace vemba
