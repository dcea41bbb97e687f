// The command line of dravik-cli: what each form of it means, and which are refused.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "options.h"

namespace {

using dravikcli::CommandName;
using dravikcli::Options;
using dravikcli::ParseCommandLine;
using dravikcli::ParsedCommandLine;
using namespace std::chrono_literals;

// What a command line must come to: the action, the options it sets (as a check on the
// parsed options), or a word of the error.
struct Case {
    // Shown through SCOPED_TRACE, so a failure names its case.
    std::string name;
    std::vector<std::string> args;
    // Compared first; on a mismatch the assertion ends the test and prints the parse error.
    ParsedCommandLine::Action action;
    // Null for Help, Version and Error cases; when set, it must return true for the parsed
    // options.
    std::function<bool(const Options&)> holds;  // for Run
    // Checked only for Error cases: this text must appear somewhere in the error message.
    std::string errorPart;                      // for Error
};

// What a bare "list" must leave: command List, port 8989, status Available, count 0, no JSON, no
// wait and every text option empty.
bool Defaults(const Options& o) {
    return o.command == CommandName::List && o.port == 8989 && o.nick.empty() && !o.json &&
           !o.wait && o.count == 0 && o.interface.empty() && o.status == zolt::Status::Available &&
           o.description.empty() && o.pcap.empty();
}

const std::vector<Case>& Cases() {
    // A function-local static, built on the first call and reused after. Run cases come first,
    // then Help and Version, then errors. An unknown option before --help still yields Error,
    // while --help after a command and --version before one both win over running it.
    static const std::vector<Case> cases = {
        {"list with defaults", {"list"}, ParsedCommandLine::Run, Defaults, ""},
        {"options before and after the command",
         {"--nick", "bob", "list", "--json", "--port=9000", "--wait", "1.5", "--count", "3"},
         ParsedCommandLine::Run,
         [](const Options& o) {
             // Options may come before or after the command, with or without =, and --wait takes
             // seconds with a fraction, so 1.5 becomes 1500ms.
             return o.nick == "bob" && o.json && o.port == 9000 && o.wait == 1500ms && o.count == 3;
         },
         ""},
        {"wait of whole seconds",
         {"list", "--wait=2"},
         ParsedCommandLine::Run,
         [](const Options& o) { return o.wait == 2000ms; },
         ""},
        {"send joins the words",
         {"send", "alice", "hello", "there", "  friend"},
         ParsedCommandLine::Run,
         [](const Options& o) {
             // Words after the target are joined with one space while each keeps its own spaces,
             // so "there" and "  friend" give "there   friend" with three spaces. Text given as
             // arguments leaves textFromStdin false.
             return o.command == CommandName::Send && o.target == "alice" &&
                    o.text == "hello there   friend" && !o.textFromStdin;
         },
         ""},
        {"send with - reads standard input",
         {"send", "10.99.0.2", "-"},
         ParsedCommandLine::Run,
         [](const Options& o) { return o.textFromStdin && o.target == "10.99.0.2"; },
         ""},
        {"-- lets the text start with a dash",
         {"send", "alice", "--", "--not-an-option", "-x"},
         ParsedCommandLine::Run,
         [](const Options& o) { return o.text == "--not-an-option -x"; },
         ""},
        {"listen with status and description",
         {"listen", "--status", "busy", "--description", "in a meeting ☕", "--json"},
         ParsedCommandLine::Run,
         [](const Options& o) {
             // The description keeps multibyte UTF-8 as it was given.
             return o.command == CommandName::Listen && o.status == zolt::Status::Busy &&
                    o.description == "in a meeting ☕" && o.json;
         },
         ""},
        {"monitor on one interface",
         {"monitor", "--interface", "eth1"},
         ParsedCommandLine::Run,
         [](const Options& o) {
             // --interface fills o.interface; --bind on list fills the same field, as a later case
             // shows.
             return o.command == CommandName::Monitor && o.interface == "eth1";
         },
         ""},
        {"monitor writing a capture",
         {"monitor", "--pcap", "/tmp/x.pcap", "--json"},
         ParsedCommandLine::Run,
         [](const Options& o) {
             // --pcap takes the next argument as the file name; in the = form the name may hold
             // spaces.
             return o.command == CommandName::Monitor && o.pcap == "/tmp/x.pcap" && o.json;
         },
         ""},
        {"capture file given with =",
         {"--pcap=capture file.pcap", "monitor"},
         ParsedCommandLine::Run,
         [](const Options& o) { return o.pcap == "capture file.pcap"; },
         ""},
        {"bind names an address",
         {"list", "--bind=10.99.0.1"},
         ParsedCommandLine::Run,
         [](const Options& o) { return o.interface == "10.99.0.1"; },
         ""},
        {"a nick of 32 bytes",
         {"list", "--nick", std::string(16, 'x') + "éééééééé"},
         ParsedCommandLine::Run,
         [](const Options& o) { return o.nick.size() == 32; },
         ""},
        {"highest port",
         {"list", "--port", "65535"},
         ParsedCommandLine::Run,
         [](const Options& o) { return o.port == 65535; },
         ""},

        {"an unknown option before help",
         {"--bogus", "--help"},
         ParsedCommandLine::Error,
         nullptr,
         "--bogus"},
        {"help", {"list", "--help"}, ParsedCommandLine::Help, nullptr, ""},
        {"short help", {"-h"}, ParsedCommandLine::Help, nullptr, ""},
        {"version", {"--version", "list"}, ParsedCommandLine::Version, nullptr, ""},

        {"no command", {}, ParsedCommandLine::Error, nullptr, "no command"},
        {"unknown command", {"lsit"}, ParsedCommandLine::Error, nullptr, "lsit"},
        {"unknown option", {"list", "--colour"}, ParsedCommandLine::Error, nullptr, "--colour"},
        {"single-dash option", {"list", "-j"}, ParsedCommandLine::Error, nullptr, "-j"},
        {"missing value", {"list", "--port"}, ParsedCommandLine::Error, nullptr, "needs a value"},
        {"port 0", {"list", "--port", "0"}, ParsedCommandLine::Error, nullptr, "port"},
        {"port too high", {"list", "--port", "65536"}, ParsedCommandLine::Error, nullptr, "port"},
        {"port with letters", {"list", "--port", "89x"}, ParsedCommandLine::Error, nullptr, "port"},
        {"negative port", {"list", "--port=-1"}, ParsedCommandLine::Error, nullptr, "port"},
        {"wait of zero", {"list", "--wait", "0"}, ParsedCommandLine::Error, nullptr, "wait"},
        {"wait with a unit", {"list", "--wait", "3s"}, ParsedCommandLine::Error, nullptr, "wait"},
        {"wait too long", {"list", "--wait", "3601"}, ParsedCommandLine::Error, nullptr, "wait"},
        {"count of zero", {"list", "--count", "0"}, ParsedCommandLine::Error, nullptr, "count"},
        {"unknown status",
         {"listen", "--status", "gone"},
         ParsedCommandLine::Error,
         nullptr,
         "available, away or busy"},
        {"empty nick", {"list", "--nick="}, ParsedCommandLine::Error, nullptr, "empty"},
        {"nick of 33 bytes",
         {"list", "--nick", std::string(33, 'x')},
         ParsedCommandLine::Error,
         nullptr,
         "32 bytes"},
        {"nick with a line break",
         {"list", "--nick", "a\nb"},
         ParsedCommandLine::Error,
         nullptr,
         "control"},
        {"nick that is no UTF-8",
         {"list", "--nick", "a\xff"},
         ParsedCommandLine::Error,
         nullptr,
         "UTF-8"},
        {"description that is no UTF-8",
         {"listen", "--description", "\xc3"},
         ParsedCommandLine::Error,
         nullptr,
         "UTF-8"},
        {"description longer than a status",
         {"listen", "--description", std::string(4088, 'd')},
         ParsedCommandLine::Error,
         nullptr,
         "4087"},
        {"flag with a value",
         {"list", "--json=yes"},
         ParsedCommandLine::Error,
         nullptr,
         "no value"},
        {"send without text", {"send", "alice"}, ParsedCommandLine::Error, nullptr, "target"},
        {"send with empty text",
         {"send", "alice", ""},
         ParsedCommandLine::Error,
         nullptr,
         "no text"},
        {"send text that is no UTF-8",
         {"send", "alice", "\xe2\x82"},
         ParsedCommandLine::Error,
         nullptr,
         "UTF-8"},
        {"send has no JSON",
         {"send", "--json", "alice", "hi"},
         ParsedCommandLine::Error,
         nullptr,
         "--json"},
        {"listen does not wait",
         {"listen", "--wait", "3"},
         ParsedCommandLine::Error,
         nullptr,
         "--wait"},
        {"count is for list",
         {"monitor", "--count", "3"},
         ParsedCommandLine::Error,
         nullptr,
         "--count"},
        {"capture is for monitor",
         {"listen", "--pcap", "x.pcap"},
         ParsedCommandLine::Error,
         nullptr,
         "--pcap"},
        {"capture without a file name",
         {"monitor", "--pcap="},
         ParsedCommandLine::Error,
         nullptr,
         "file name"},
        {"capture file missing at the end",
         {"monitor", "--pcap"},
         ParsedCommandLine::Error,
         nullptr,
         "needs a value"},
        {"list takes no arguments", {"list", "alice"}, ParsedCommandLine::Error, nullptr, "alice"},
    };
    // The cases probe limits from both sides. Sixteen ASCII bytes plus eight two-byte é make a
    // 32-byte nick that passes, while 33 bytes fail. Port 65535 passes while 0 and 65536 fail, and
    // a 4088-byte description fails with 4087 in its message.
    return cases;
}

// Each case is parsed on its own and its expectations are checked in turn.
TEST(CliOptions, EachCommandLineMeansWhatItSays) {
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        const ParsedCommandLine parsed = ParseCommandLine(c.args);
        ASSERT_EQ(parsed.action, c.action) << parsed.error;
        if (c.holds) {
            EXPECT_TRUE(c.holds(parsed.options));
        }
        if (c.action == ParsedCommandLine::Error) {
            // errorPart must occur in the message; for example, the unknown command "lsit" must be
            // quoted back.
            EXPECT_NE(parsed.error.find(c.errorPart), std::string::npos) << parsed.error;
            // Every error must fit on one line, so the message may hold no line break anywhere.
            EXPECT_EQ(parsed.error.find('\n'), std::string::npos)
                << "not one line: " << parsed.error;
        }
    }
}

}  // namespace
