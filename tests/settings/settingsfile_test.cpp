// The settings file as the program reads and writes it: broken values are replaced and
// named, unreadable lines skipped and named, an unreadable file kept as it was, unknown
// lines kept, writes atomic and never over a read-only file. No message box and no
// assertion box on the way.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wx/dir.h>
#include <wx/filename.h>
#include <wx/mstream.h>
#include <wx/utils.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "config.h"
#include "logcapture.h"
#include "recordedoutput.h"
#include "settingstext.h"
#include "startupsettings.h"
#include "textconv.h"

namespace {

using vemba::Config;
using vemba::SettingsText;

std::string ReadBytes(const wxString& path) {
    std::ifstream file(path.fn_str(), std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

void WriteBytes(const wxString& path, const std::string& bytes) {
    std::ofstream file(path.fn_str(), std::ios::binary | std::ios::trunc);
    file << bytes;
}

struct stat StatOf(const wxString& path) {
    struct stat st = {};
    EXPECT_EQ(stat(path.fn_str(), &st), 0) << path;
    return st;
}

// What a run of the program would leave behind: some binary junk, the same every run.
std::string Garbage(size_t size) {
    std::mt19937 random(20240611);
    std::string bytes(size, '\0');
    for (char& byte : bytes) byte = static_cast<char>(random() & 0xFF);
    return bytes;
}

// A fresh directory under the test's home directory, removed with its content.
class ScratchDir {
public:
    ScratchDir() {
        std::string pattern = (wxFileName::GetHomeDir() + "/settings-XXXXXX").ToStdString();
        if (mkdtemp(pattern.data())) m_path = pattern;
    }
    ~ScratchDir() {
        if (m_path.empty()) return;
        std::system(("chmod -R u+w '" + m_path + "'").c_str());
        wxFileName::Rmdir(m_path, wxPATH_RMDIR_RECURSIVE);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const wxString& Path() const { return m_path; }
    wxString File(const wxString& name) const { return m_path + "/" + name; }
    // Every name in the directory, sorted.
    std::vector<wxString> Names() const {
        wxArrayString names;
        wxDir::GetAllFiles(m_path, &names, wxEmptyString, wxDIR_FILES | wxDIR_HIDDEN);
        std::vector<wxString> sorted;
        for (const wxString& name : names) sorted.push_back(wxFileName(name).GetFullName());
        std::sort(sorted.begin(), sorted.end());
        return sorted;
    }

private:
    wxString m_path;
};

// Fails the test when an assertion of the toolkit fires while it exists: in the program, an
// assertion shows a modal box.
class AssertWatch {
public:
    AssertWatch() : m_previous(wxSetAssertHandler(&AssertWatch::Fired)) { ms_fired = 0; }
    ~AssertWatch() { wxSetAssertHandler(m_previous); }
    int Fired() const { return ms_fired; }

private:
    static void Fired(const wxString&, int, const wxString&, const wxString& cond,
                      const wxString& msg) {
        ++ms_fired;
        ADD_FAILURE() << "assertion " << cond << ": " << msg;
    }

    wxAssertHandler_t m_previous;
    static int ms_fired;
};
int AssertWatch::ms_fired = 0;

// --- The scan of the file's lines -------------------------------------------------------

bool gParserAsserted = false;

// What the real parser makes of one line: true when it logs an error (it skips the line)
// or fails an assertion (a name it cannot store).
bool ParserRefuses(const std::string& line) {
    gParserAsserted = false;
    const wxAssertHandler_t previous =
        wxSetAssertHandler([](const wxString&, int, const wxString&, const wxString&,
                              const wxString&) { gParserAsserted = true; });
    vemba::LogCapture log;
    const std::string text = line + "\n";
    wxMemoryInputStream stream(text.data(), text.size());
    {
        wxFileConfig config(stream, wxConvUTF8);
        config.DisableAutoSave();
    }
    wxSetAssertHandler(previous);
    const auto& records = log.Records();
    const bool logged = std::any_of(records.begin(), records.end(),
                                    [](const auto& record) { return record.level == wxLOG_Error; });
    return logged || gParserAsserted;
}

// The scan must take out exactly the lines the parser would refuse: one it lets through
// would bring back the parser's message box, one too many would lose a setting.
TEST(SettingsTextScan, SkipsExactlyTheLinesTheParserRefuses) {
    struct Case {
        const char* line;
        bool skipped;
    };
    const std::vector<Case> cases = {
        {"[Global]", false},
        {"Port=8989", false},
        {"  Port = 8989 ", false},
        {"", false},
        {"   \t", false},
        {"; a comment", false},
        {"# a comment", false},
        {"  # indented", false},
        {"=value", true},
        {" \t= value", true},
        {"\\ =x", true},
        {"\\\\=x", false},
        {"\\x=1", false},
        {"a =1", false},
        {"[Global] trailing", false},
        {"[a\\]b]", false},
        {"name\\==x", false},
        {"[]", false},
        {"foo bar", true},
        {"[Global", true},
        {"[a\\]", true},
        {"[a\\", true},
        {"name\\=x", true},
        {"Port", true},
        {" Port 8989", true},
        {"\\", true},
        {"z\xc5\xbc=\xc3\xb3", false},
        {"z\xc5\xbc\xc3\xb3", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("line \"") + c.line + "\"");
        const SettingsText text = vemba::ScanSettingsText(std::string(c.line) + "\n");
        EXPECT_EQ(ParserRefuses(c.line), c.skipped) << "the table is wrong about the parser";
        EXPECT_EQ(text.skipped.size(), c.skipped ? 1u : 0u);
        EXPECT_EQ(text.readable, c.skipped ? std::string() : std::string(c.line) + "\n");
    }
}

TEST(SettingsTextScan, LinesAreNumberedAsAnEditorShowsThem) {
    const std::string bytes = std::string("\xEF\xBB\xBF") + "a=1\r\n" + "junk\r" + "b=2\n" +
                              "\xFF\xFE=3\n" + std::string("c=\0x\n", 5) + "\n" + "[Group\n" +
                              "d=4";
    const SettingsText text = vemba::ScanSettingsText(bytes);
    EXPECT_EQ(text.readable, "a=1\nb=2\n\nd=4\n");
    ASSERT_EQ(text.skipped.size(), 4u);
    const std::vector<size_t> lines = {2, 4, 5, 7};
    const std::vector<wxString> texts = {"junk", "", "", "[Group"};
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(text.skipped[i].line, lines[i]);
        EXPECT_EQ(text.skipped[i].text, texts[i]);
    }
    EXPECT_EQ(text.skipped[0].why, "neither \"[group]\" nor \"name=value\"");
    EXPECT_EQ(text.skipped[1].why, "not UTF-8 text");
    EXPECT_EQ(text.skipped[2].why, "holds a NUL byte");
}

TEST(SettingsTextScan, MessagesShowNoControlCharactersAndNoEndlessLines) {
    EXPECT_EQ(vemba::Printable("a\x1b[31mb\tc"), "a\\x1B[31mb\\x09c");
    EXPECT_EQ(vemba::Printable(wxString::FromUTF8("\xc2\x9b"
                                                  "1m")),
              "\\x9B1m");
    EXPECT_EQ(vemba::Printable(wxString::FromUTF8("za\xc5\xbc\xc3\xb3\xc5\x82\xc4\x87")),
              wxString::FromUTF8("za\xc5\xbc\xc3\xb3\xc5\x82\xc4\x87"));
    EXPECT_EQ(vemba::Printable(wxString('x', 100), 10), wxString('x', 10) + "...");
    EXPECT_EQ(vemba::Printable(wxString('x', 10), 10), wxString('x', 10));
}

// --- Values the program starts with -------------------------------------------------------

// A settings file with the given text in a scratch directory, read as the program does.
class SettingsFileTest : public testing::Test {
protected:
    wxString path() const { return m_dir.File("dravik.cfg"); }
    wxString backup() const { return Config::BackupPath(path()); }

    Config& load(const std::string& bytes) {
        m_config.reset();
        WriteBytes(path(), bytes);
        return reload();
    }
    Config& reload() {
        m_config.reset();
        m_report.lines.clear();
        m_config = std::make_unique<Config>("dravik", path(), m_report);
        return *m_config;
    }
    // Destroys the configuration, as the program's exit does: that writes the file.
    void close() { m_config.reset(); }

    ScratchDir m_dir;
    RecordedOutput m_report;
    std::unique_ptr<Config> m_config;
};

struct StartupCase {
    const char* name;
    std::string file;
    unsigned short port;
    zolt::Status::Type type;
    size_t descriptionBytes;
    std::vector<wxString> reported;
};

TEST_F(SettingsFileTest, BrokenValuesAreReplacedAndNamedOnce) {
    const std::string good =
        "[Global]\nPort=4000\nNick=alice\n[Status]\nType=2\nDescription=lunch\n";
    const std::string longText(100000, 'x');
    const std::vector<StartupCase> cases = {
        {"good", good, 4000, zolt::Status::Away, 5, {}},
        {"no file content", "", 8989, zolt::Status::Available, 0, {}},
        {"port -1",
         "[Global]\nPort=-1\nNick=alice\n",
         8989,
         zolt::Status::Available,
         0,
         {"dravik: Port \"-1\" in dravik.cfg is no port number from 1 to 65535; using 8989\n"}},
        {"port 70000",
         "[Global]\nPort=70000\nNick=alice\n",
         8989,
         zolt::Status::Available,
         0,
         {"dravik: Port \"70000\" in dravik.cfg is no port number from 1 to 65535; using 8989\n"}},
        {"port abc",
         "[Global]\nPort=abc\nNick=alice\n",
         8989,
         zolt::Status::Available,
         0,
         {"dravik: Port \"abc\" in dravik.cfg is no port number from 1 to 65535; using 8989\n"}},
        {"port 0",
         "[Global]\nPort=0\nNick=alice\n",
         8989,
         zolt::Status::Available,
         0,
         {"dravik: Port \"0\" in dravik.cfg is no port number from 1 to 65535; using 8989\n"}},
        {"port empty",
         "[Global]\nPort=\nNick=alice\n",
         8989,
         zolt::Status::Available,
         0,
         {"dravik: Port \"\" in dravik.cfg is no port number from 1 to 65535; using 8989\n"}},
        {"port with blanks",
         "[Global]\nPort= 65535 \nNick=alice\n",
         65535,
         zolt::Status::Available,
         0,
         {}},
        {"type 99",
         "[Global]\nNick=alice\n[Status]\nType=99\n",
         8989,
         zolt::Status::Available,
         0,
         {"dravik: Status Type \"99\" in dravik.cfg is not 1, 2 or 3; using 1 (Available)\n"}},
        {"type 0",
         "[Global]\nNick=alice\n[Status]\nType=0\n",
         8989,
         zolt::Status::Available,
         0,
         {"dravik: Status Type \"0\" in dravik.cfg is not 1, 2 or 3; using 1 (Available)\n"}},
        {"type -1",
         "[Global]\nNick=alice\n[Status]\nType=-1\n",
         8989,
         zolt::Status::Available,
         0,
         {"dravik: Status Type \"-1\" in dravik.cfg is not 1, 2 or 3; using 1 (Available)\n"}},
        {"type busy", "[Global]\nNick=alice\n[Status]\nType=3\n", 8989, zolt::Status::Busy, 0, {}},
        {"100 kB description",
         "[Global]\nNick=alice\n[Status]\nDescription=" + longText + "\n",
         8989,
         zolt::Status::Available,
         4087,
         {"dravik: Status Description in dravik.cfg has 100000 bytes, more than one datagram "
          "holds; only its first 4087 bytes are used\n"}},
        {"everything at once",
         "[Global]\nPort=70000\nNick=alice\n[Status]\nType=99\nDescription=" + longText + "\n",
         8989,
         zolt::Status::Available,
         4087,
         {"dravik: Port \"70000\" in dravik.cfg is no port number from 1 to 65535; using 8989\n",
          "dravik: Status Type \"99\" in dravik.cfg is not 1, 2 or 3; using 1 (Available)\n",
          "dravik: Status Description in dravik.cfg has 100000 bytes, more than one datagram "
          "holds; only its first 4087 bytes are used\n"}},
    };
    for (const StartupCase& c : cases) {
        SCOPED_TRACE(c.name);
        Config& config = load(c.file);
        EXPECT_TRUE(m_report.lines.empty()) << m_report.lines.front();
        RecordedOutput report;
        const vemba::StartupSettings settings = vemba::ReadStartupSettings(config, report);
        EXPECT_EQ(settings.port, c.port);
        EXPECT_EQ(settings.status.GetType(), c.type);
        EXPECT_EQ(settings.status.GetDescription().size(), c.descriptionBytes);
        EXPECT_EQ(report.lines, c.reported);
        // The file keeps what the user wrote: only what the program uses is replaced.
        close();
        EXPECT_EQ(ReadBytes(path()), c.file);
        EXPECT_FALSE(wxFileExists(backup()));
    }
}

TEST_F(SettingsFileTest, AnEmptyOrMissingNickBecomesTheUserName) {
    const std::string userName = vemba::ToEngineText(wxGetUserName());
    struct Case {
        std::string file;
        std::vector<wxString> reported;
    };
    const std::vector<Case> cases = {
        {"[Global]\nPort=8989\n", {}},
        {"[Global]\nNick=\n",
         {"dravik: Nick in dravik.cfg is empty; using \"" + wxGetUserName() + "\"\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        RecordedOutput report;
        EXPECT_EQ(vemba::ReadStartupSettings(load(c.file), report).nick, userName);
        EXPECT_EQ(report.lines, c.reported);
    }
    RecordedOutput report;
    EXPECT_EQ(vemba::ReadStartupSettings(load("[Global]\nNick=\" \"\n"), report).nick, " ");
    EXPECT_TRUE(report.lines.empty());
}

// A nick the name field cannot hold, written by hand, is cut at a character boundary and
// named once; the file keeps it whole. ("\xC5\xBC" is a two-byte letter, "\xE5\x90\x8D" a
// three-byte one.)
TEST_F(SettingsFileTest, ALongNickIsCutToTheNameFieldAndNamed) {
    const std::string z = "\xC5\xBC";
    const std::string name = "\xE5\x90\x8D";
    auto times = [](const std::string& text, size_t count) {
        std::string all;
        for (size_t i = 0; i < count; ++i) all += text;
        return all;
    };
    auto cutLine = [](size_t whole, size_t used) {
        return wxString::Format(
            "dravik: Nick in dravik.cfg has %zu bytes, more than the 32 a nick may have; only "
            "its first %zu bytes are used\n",
            whole, used);
    };
    struct Case {
        const char* what;
        std::string nick;
        std::string used;
        std::vector<wxString> reported;
    };
    const std::vector<Case> cases = {
        {"32 bytes", times(z, 16), times(z, 16), {}},
        {"33 ASCII letters", std::string(33, 'x'), std::string(32, 'x'), {cutLine(33, 32)}},
        {"17 two-byte letters", times(z, 17), times(z, 16), {cutLine(34, 32)}},
        {"11 three-byte letters", times(name, 11), times(name, 10), {cutLine(33, 30)}},
        {"a two-byte letter over the limit",
         std::string(31, 'x') + z,
         std::string(31, 'x'),
         {cutLine(33, 31)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = "[Global]\nNick=" + c.nick + "\n";
        RecordedOutput report;
        EXPECT_EQ(vemba::ReadStartupSettings(load(file), report).nick, c.used);
        EXPECT_EQ(report.lines, c.reported);
        close();
        EXPECT_EQ(ReadBytes(path()), file);
    }
}

// A "$" is text: the toolkit would replace "$HOME" with the home directory on reading.
TEST_F(SettingsFileTest, DollarSignsStayText) {
    load("").Write("/Status/Description", "costs $5, see $HOME or ${USER}");
    close();
    RecordedOutput report;
    const vemba::StartupSettings settings = vemba::ReadStartupSettings(reload(), report);
    EXPECT_EQ(settings.status.GetDescription(), "costs $5, see $HOME or ${USER}");
}

// --- Unreadable files ---------------------------------------------------------------------

// A file of binary junk: the program starts on defaults, names the first lines it skipped
// and counts the rest, keeps the file byte for byte as dravik.cfg.bak, and writes a file
// that reads cleanly; a second run leaves the copy alone.
TEST_F(SettingsFileTest, AGarbageFileIsKeptAndReadAround) {
    const std::string garbage = Garbage(3000);
    const SettingsText scan = vemba::ScanSettingsText(garbage);
    ASSERT_GT(scan.skipped.size(), 10u) << "the junk should have many unreadable lines";

    Config& config = load(garbage);
    EXPECT_FALSE(config.ReadWhole());
    ASSERT_EQ(m_report.lines.size(), 12u);
    for (size_t i = 0; i < 10; ++i) {
        EXPECT_TRUE(m_report.lines[i].StartsWith(
            wxString::Format("dravik: %s: line %zu skipped (", path(), scan.skipped[i].line)))
            << m_report.lines[i];
        EXPECT_EQ(m_report.lines[i].Freq('\n'), 1u) << m_report.lines[i];
    }
    EXPECT_EQ(m_report.lines[10], wxString::Format("dravik: %s: %zu more lines skipped\n", path(),
                                                   scan.skipped.size() - 10));
    EXPECT_EQ(m_report.lines[11], "dravik: " + path() +
                                      " could not be read whole; it is kept as it was in " +
                                      backup() + "\n");
    EXPECT_EQ(ReadBytes(backup()), garbage);

    RecordedOutput report;
    const vemba::StartupSettings settings = vemba::ReadStartupSettings(config, report);
    EXPECT_EQ(settings.port, 8989);
    EXPECT_EQ(settings.status.GetType(), zolt::Status::Available);

    m_report.lines.clear();
    config.Write("/MainWindow/Position/x", 20L);
    close();
    EXPECT_TRUE(m_report.lines.empty()) << m_report.lines.front();
    EXPECT_TRUE(reload().ReadWhole()) << m_report.lines.front();
    EXPECT_EQ(m_config->ReadLong("/MainWindow/Position/x", 0), 20);
    m_config->Write("/MainWindow/Position/x", 30L);
    close();
    EXPECT_EQ(ReadBytes(backup()), garbage);
}

// One bad line in a good file: the rest is read, the line named with its text, the file
// kept, and the next write leaves the line out.
TEST_F(SettingsFileTest, OneUnreadableLineIsNamedAndLeftOut) {
    const std::string file = "[Global]\nPort=4000\nNick=alice\nthis is junk\n[Status]\nType=2\n";
    Config& config = load(file);
    EXPECT_EQ(m_report.lines,
              (std::vector<wxString>{
                  "dravik: " + path() +
                      ": line 4 skipped (neither \"[group]\" nor \"name=value\"): this is junk\n",
                  "dravik: " + path() + " could not be read whole; it is kept as it was in " +
                      backup() + "\n"}));
    RecordedOutput report;
    EXPECT_EQ(vemba::ReadStartupSettings(config, report).port, 4000);
    EXPECT_EQ(ReadBytes(backup()), file);
    config.Write("/Global/Nick", "bob");
    close();
    EXPECT_EQ(ReadBytes(path()), "[Global]\nPort=4000\nNick=bob\n[Status]\nType=2\n");
}

// Without a copy of the unreadable file there is no writing over it either.
TEST_F(SettingsFileTest, NoCopyMeansNoWriting) {
    WriteBytes(backup(), "an older copy\n");
    chmod(backup().fn_str(), 0444);
    const std::string file = "[Global]\nPort=4000\njunk\n";
    load(file).Write("/Global/Nick", "bob");
    ASSERT_EQ(m_report.lines.size(), 2u);
    EXPECT_EQ(m_report.lines[1], "dravik: " + path() +
                                     " could not be read whole, and no copy of it could be kept: " +
                                     backup() + " is read-only\n");
    m_report.lines.clear();
    close();
    EXPECT_EQ(ReadBytes(path()), file);
    EXPECT_EQ(ReadBytes(backup()), "an older copy\n");
    EXPECT_EQ(
        m_report.lines,
        std::vector<wxString>{"dravik: Settings could not be saved: no copy of the unreadable " +
                              path() + " could be kept: " + backup() + " is read-only\n"});
}

// A dravik.cfg that cannot be read at all (here a directory) is never written over.
TEST_F(SettingsFileTest, AFileThatCannotBeReadIsNotWritten) {
    ASSERT_TRUE(wxMkdir(path(), 0755));
    reload().Write("/Global/Nick", "bob");
    EXPECT_EQ(m_report.lines, std::vector<wxString>{"dravik: " + path() +
                                                    " is not a file; the settings will not be "
                                                    "saved\n"});
    m_report.lines.clear();
    close();
    EXPECT_TRUE(wxDirExists(path()));
    EXPECT_EQ(m_report.lines, std::vector<wxString>{"dravik: Settings could not be saved: " +
                                                    path() + " is not a file\n"});
}

// Reading junk, or a group header written twice, brings up no message box (nothing reaches
// the log target that shows them) and no assertion box.
TEST_F(SettingsFileTest, ReadingShowsNoBoxes) {
    const std::vector<std::string> files = {
        Garbage(3000),
        "[Global]\nPort=1\n[Status]\nType=2\n[Global]\nNick=alice\nPort=2\n",
        "[Global]\nPort=1\nPort=2\n[Status] junk\nType=2\n",
    };
    for (const std::string& file : files) {
        vemba::LogCapture shown;
        AssertWatch asserts;
        load(file);
        EXPECT_TRUE(shown.Records().empty()) << shown.Records().front().text;
        EXPECT_EQ(asserts.Fired(), 0);
        m_config->Write("/Global/Nick", "carol");
        close();
    }
    // The repeated group's entries are read, the later of two the one that counts.
    load(files[1]);
    EXPECT_EQ(m_config->Read("/Global/Nick", ""), "alice");
    EXPECT_EQ(m_config->ReadLong("/Global/Port", 0), 2);
}

// --- Writing -------------------------------------------------------------------------------

// Groups, entries and comments the program does not know come back as they were, in their
// places, around what it writes.
TEST_F(SettingsFileTest, UnknownGroupsAndLinesSurviveASave) {
    const std::string file =
        "; written by hand\n"
        "[Global]\n"
        "Port=4000\n"
        "Theme=dark\n"
        "[Plugins/Weather]\n"
        "City=\xc5\x81\xc3\xb3\x64\xc5\xba\n"
        "# keep this\n"
        "[Status]\n"
        "Type=2\n";
    Config& config = load(file);
    EXPECT_TRUE(m_report.lines.empty());
    config.Write("/Global/Nick", "bob");
    config.Write("/Status/Type", 3L);
    config.Write("/MainWindow/Position/x", 20L);
    close();
    EXPECT_EQ(ReadBytes(path()),
              "; written by hand\n"
              "[Global]\n"
              "Port=4000\n"
              "Theme=dark\n"
              "Nick=bob\n"
              "[Plugins/Weather]\n"
              "City=\xc5\x81\xc3\xb3\x64\xc5\xba\n"
              "# keep this\n"
              "[Status]\n"
              "Type=3\n"
              "[MainWindow]\n"
              "[MainWindow/Position]\n"
              "x=20\n");
    EXPECT_FALSE(wxFileExists(backup()));
    EXPECT_EQ(reload().Read("/Plugins/Weather/City", ""),
              wxString::FromUTF8("\xc5\x81\xc3\xb3\x64\xc5\xba"));
}

// Settings that did not change are not written: the file keeps its bytes (blank lines, line
// ends) and its inode, even when it cannot be read whole.
TEST_F(SettingsFileTest, UnchangedSettingsAreNotWritten) {
    for (const std::string& file : {std::string("[Global]\r\n\r\nPort=4000\r\n"),
                                    std::string("[Global]\nPort=4000\njunk\n")}) {
        SCOPED_TRACE(file);
        load(file);
        const ino_t inode = StatOf(path()).st_ino;
        m_config->Write("/Global/Port", 4000L);
        close();
        EXPECT_EQ(ReadBytes(path()), file);
        EXPECT_EQ(StatOf(path()).st_ino, inode);
    }
}

// A save replaces the file by renaming a complete new one over it: whoever holds the old
// file (here a second link) still sees it whole, no temporary file stays, the permissions
// stay, and a symbolic link stays a link to the file it named.
TEST_F(SettingsFileTest, SavingReplacesTheFileAtomically) {
    const std::string file = "[Global]\nPort=4000\n";
    load(file);
    chmod(path().fn_str(), 0640);
    ASSERT_EQ(link(path().fn_str(), m_dir.File("old-link").fn_str()), 0);
    const ino_t inode = StatOf(path()).st_ino;
    m_config->Write("/Global/Nick", "bob");
    close();
    EXPECT_EQ(ReadBytes(path()), "[Global]\nPort=4000\nNick=bob\n");
    EXPECT_EQ(ReadBytes(m_dir.File("old-link")), file);
    EXPECT_NE(StatOf(path()).st_ino, inode);
    EXPECT_EQ(StatOf(path()).st_mode & 07777, 0640u);
    EXPECT_EQ(m_dir.Names(), (std::vector<wxString>{"dravik.cfg", "old-link"}));

    const wxString real = m_dir.File("real.cfg");
    WriteBytes(real, file);
    wxRemoveFile(path());
    wxRemoveFile(m_dir.File("old-link"));
    ASSERT_EQ(symlink("real.cfg", path().fn_str()), 0);
    reload().Write("/Global/Nick", "carol");
    close();
    struct stat st;
    ASSERT_EQ(lstat(path().fn_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(ReadBytes(real), "[Global]\nPort=4000\nNick=carol\n");
    EXPECT_EQ(m_dir.Names(), (std::vector<wxString>{"dravik.cfg", "real.cfg"}));
    EXPECT_TRUE(m_report.lines.empty());
}

// A file the user made read-only, or one in a read-only directory, is left as it is
// however often the program tries; it says so once. (Mode bits count even for root, who
// could write anyway.)
TEST_F(SettingsFileTest, ReadOnlyFileOrDirectoryIsNeverWritten) {
    struct Case {
        mode_t fileMode;
        mode_t dirMode;
        bool fileReason;  // the file named as read-only, else the directory
    };
    const std::vector<Case> cases = {{0444, 0755, true}, {0400, 0755, true}, {0644, 0555, false}};
    const std::string file = "[Global]\nPort=4000\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(
            wxString::Format("file %o, directory %o", c.fileMode, c.dirMode).ToStdString());
        chmod(m_dir.Path().fn_str(), 0755);
        load(file);
        chmod(path().fn_str(), c.fileMode);
        chmod(m_dir.Path().fn_str(), c.dirMode);
        m_config->Write("/Global/Nick", "bob");
        EXPECT_FALSE(m_config->Flush());
        EXPECT_FALSE(m_config->Flush());
        close();
        chmod(m_dir.Path().fn_str(), 0755);
        EXPECT_EQ(ReadBytes(path()), file);
        EXPECT_EQ(StatOf(path()).st_mode & 07777, c.fileMode);
        EXPECT_EQ(m_dir.Names(), std::vector<wxString>{"dravik.cfg"});
        const wxString named = c.fileReason ? path() : m_dir.Path();
        EXPECT_EQ(m_report.lines, std::vector<wxString>{"dravik: Settings could not be saved: " +
                                                        named + " is read-only\n"});
        chmod(path().fn_str(), 0644);
    }
}

}  // namespace
