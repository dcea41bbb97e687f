// The program's command line: what runs with which overrides, and what exits at once with
// which status and texts. Read without a display or an application object, as main does.
#include "commandline.h"

#include <gtest/gtest.h>
#include <wx/filename.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using vemba::CommandLine;
using vemba::ReadCommandLine;

// Puts a fixed program path in front as argv[0], since ReadCommandLine gets the whole argument
// vector as main does, while the cases list only what follows it.
std::vector<wxString> Args(const std::vector<wxString>& rest) {
    std::vector<wxString> args = {"/usr/bin/dravik"};
    args.insert(args.end(), rest.begin(), rest.end());
    return args;
}

// A nick of n two-byte characters, and one ASCII character more when extra.
wxString WideNick(size_t n, bool extra) {
    wxString nick;
    // Each pass appends one character whose UTF-8 form is two bytes, so WideNick(16, false) has 32
    // bytes and WideNick(16, true) has 33, the two sides of the nickname limit tested below.
    for (size_t i = 0; i < n; ++i) nick += wxString::FromUTF8("\xc3\xa9");
    return extra ? nick + "a" : nick;
}

// One accepted command line: the arguments after argv[0], and the port and nick the options must
// then hold; nullopt means the option stays unset.
struct RunCase {
    const char* name;
    std::vector<wxString> args;
    std::optional<unsigned short> port;
    std::optional<wxString> nick;
};

// Lets gtest show a parameter by its name instead of dumping the struct's bytes.
void PrintTo(const RunCase& c, std::ostream* out) {
    *out << c.name;
}

class CommandLineRuns : public testing::TestWithParam<RunCase> {};

TEST_P(CommandLineRuns, WithTheOverridesGiven) {
    const RunCase& c = GetParam();
    const CommandLine line = ReadCommandLine(Args(c.args));
    // Stops the case if the line was refused, printing the error text the program would have
    // shown.
    ASSERT_TRUE(line.run) << line.err;
    EXPECT_EQ(line.options.port, c.port);
    EXPECT_EQ(line.options.nick, c.nick);
    // None of these cases gives --config, so reading the line leaves both the settings path and
    // the resource bundle unset.
    EXPECT_TRUE(line.options.configPath.empty());
    EXPECT_TRUE(line.options.resourceBundle.empty());
}

// The last argument names each instance after its case, so names must stay unique and made of
// letters and digits only. PortAsNextArgument and PortAfterEquals show that both spellings of a
// value are read alike; 1 and 65535 are the ends of the accepted range.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineRuns,
    testing::Values(
        RunCase{"NoOptions", {}, std::nullopt, std::nullopt},
        RunCase{"PortAsNextArgument", {"--port", "9000"}, 9000, std::nullopt},
        RunCase{"PortAfterEquals", {"--port=9000"}, 9000, std::nullopt},
        RunCase{"LowestPort", {"--port", "1"}, 1, std::nullopt},
        RunCase{"HighestPort", {"--port", "65535"}, 65535, std::nullopt},
        RunCase{"Nick", {"--nick", "carol"}, std::nullopt, wxString("carol")},
        RunCase{"NickWithBlanks", {"--nick=Carol Ann"}, std::nullopt, wxString("Carol Ann")},
        RunCase{"NickOfExactlyMaxBytes",
                {"--nick", WideNick(16, false)},
                std::nullopt,
                WideNick(16, false)},
        RunCase{"PortAndNick", {"--nick", "dan", "--port", "4000"}, 4000, wxString("dan")}),
    [](const testing::TestParamInfo<RunCase>& info) { return std::string(info.param.name); });

// One command line that ends the program at once: the exit status, and a piece of text each stream
// must contain.
struct ExitCase {
    const char* name;
    std::vector<wxString> args;
    int status;
    const char* out;  // a part of standard output; nullptr: nothing on it
    const char* err;  // a part of standard error; nullptr: nothing on it
};

void PrintTo(const ExitCase& c, std::ostream* out) {
    *out << c.name;
}

class CommandLineExits : public testing::TestWithParam<ExitCase> {};

TEST_P(CommandLineExits, WithStatusAndTexts) {
    const ExitCase& c = GetParam();
    const CommandLine line = ReadCommandLine(Args(c.args));
    ASSERT_FALSE(line.run);
    EXPECT_EQ(line.exitStatus, c.status);
    // A null expectation is strict: the stream must be wholly empty, not merely free of some text.
    if (c.out == nullptr) {
        EXPECT_EQ(line.out, "");
    } else {
        EXPECT_TRUE(line.out.Contains(c.out)) << line.out;
    }
    if (c.err == nullptr) {
        EXPECT_EQ(line.err, "");
    } else {
        EXPECT_TRUE(line.err.Contains(c.err)) << line.err;
        // What was wrong comes first, then how the program is called.
        EXPECT_TRUE(line.err.StartsWith("dravik: ")) << line.err;
        EXPECT_TRUE(line.err.Contains("\nUsage: dravik ")) << line.err;
        // Compares positions, so the message about the mistake must stand before the usage text.
        EXPECT_LT(line.err.Find(c.err), line.err.Find("Usage: "));
    }
}

// Help and version go to standard output with status 0 and leave standard error empty.
// HelpBeforeAMistake expects --help to win over a later unknown option, while VersionWithABadPort
// expects a bad port value to be refused even after --version. Errors quote the offending word,
// such as 'bogus' or 'x'.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineExits,
    testing::Values(
        ExitCase{"Version", {"--version"}, 0, "dravik " DRAVIK_VERSION "\n", nullptr},
        ExitCase{"Help", {"--help"}, 0, "Usage: dravik ", nullptr},
        ExitCase{"ShortHelp", {"-h"}, 0, "--nick", nullptr},
        ExitCase{"HelpBeforeAMistake", {"--help", "--bogus"}, 0, "--config", nullptr},
        ExitCase{"UnknownOption", {"--bogus"}, vemba::UsageErrorStatus, nullptr, "'bogus'"},
        ExitCase{"UnknownShortOption", {"-x"}, vemba::UsageErrorStatus, nullptr, "'x'"},
        ExitCase{"Parameter", {"alice"}, vemba::UsageErrorStatus, nullptr, "'alice'"},
        ExitCase{"PortMissing", {"--port"}, vemba::UsageErrorStatus, nullptr, "'port'"},
        ExitCase{"PortNotANumber", {"--port", "abc"}, vemba::UsageErrorStatus, nullptr, "'abc'"},
        ExitCase{"PortZero",
                 {"--port", "0"},
                 vemba::UsageErrorStatus,
                 nullptr,
                 "--port 0 is no port number from 1 to 65535"},
        ExitCase{"PortTooHigh", {"--port=65536"}, vemba::UsageErrorStatus, nullptr, "65536"},
        ExitCase{"PortNegative", {"--port=-1"}, vemba::UsageErrorStatus, nullptr, "-1"},
        ExitCase{
            "NickEmpty", {"--nick="}, vemba::UsageErrorStatus, nullptr, "--nick needs a nickname"},
        ExitCase{"NickTooLong",
                 {"--nick", WideNick(16, true)},
                 vemba::UsageErrorStatus,
                 nullptr,
                 "--nick has 33 bytes; a nickname may have at most 32"},
        ExitCase{"ConfigMissing", {"--config"}, vemba::UsageErrorStatus, nullptr, "'config'"},
        ExitCase{"ConfigEmpty",
                 {"--config="},
                 vemba::UsageErrorStatus,
                 nullptr,
                 "--config needs the name of a settings file"},
        ExitCase{"VersionWithABadPort",
                 {"--version", "--port", "x"},
                 vemba::UsageErrorStatus,
                 nullptr,
                 "'x'"}),
    [](const testing::TestParamInfo<ExitCase>& info) { return std::string(info.param.name); });

// A relative settings file is taken from the directory the program starts in: the lock
// derived from the path must not depend on how the same file was named.
TEST(CommandLineConfig, RelativeFileBecomesAbsolute) {
    // A relative name is joined to the current directory with a slash: other.cfg, started in
    // /home/alice, gives /home/alice/other.cfg.
    const CommandLine line = ReadCommandLine(Args({"--config", "other.cfg"}));
    ASSERT_TRUE(line.run) << line.err;
    EXPECT_EQ(line.options.configPath, wxFileName::GetCwd() + "/other.cfg");

    // An absolute name comes back unchanged.
    const CommandLine absolute = ReadCommandLine(Args({"--config=/srv/dravik/bob.cfg"}));
    ASSERT_TRUE(absolute.run) << absolute.err;
    EXPECT_EQ(absolute.options.configPath, "/srv/dravik/bob.cfg");
}

TEST(CommandLineVersion, IsTheProjectVersion) {
    // VersionText has no trailing newline, unlike the --version output expected above; the
    // wildcard only asks for at least two dots.
    EXPECT_EQ(vemba::VersionText(), "dravik " DRAVIK_VERSION);
    EXPECT_TRUE(wxString(DRAVIK_VERSION).Matches("*.*.*")) << DRAVIK_VERSION;
}

}  // namespace
