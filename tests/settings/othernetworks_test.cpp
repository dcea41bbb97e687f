// The "Other networks" setting as text: which entries are addresses, and what the program
// starts with from a configuration file that has the entry or, written by an older
// version, lacks it.
#include <gtest/gtest.h>
#include <wx/filename.h>
#include <wx/wfstream.h>

#include <memory>
#include <string>
#include <vector>

#include "config.h"
#include "othernetworks.h"
#include "recordedoutput.h"

namespace {

using vemba::OtherNetworks;

// Checks how the "Other networks" text is split into IPv4 host ids and rejected entries, and what
// a configuration file yields for it at startup. Each ParseCase row is fed to ParseOtherNetworks,
// and both lists are compared in order. The StartupConfig fixture writes the given text to one
// file in the home directory, opens a Config on it, and removes the file in TearDown.
// ReadOtherNetworks then reads the Other entry of the [Networks] group and reports each rejected
// entry on its own line.
struct ParseCase {
    const char* text;
    std::vector<zolt::HostId> addresses;
    std::vector<wxString> rejected;
};

TEST(OtherNetworksParse, SplitsAtBlanksAndCommasAndRejectsWhatIsNoDottedAddress) {
    const zolt::HostId lan2 = 0x0A0102FF;  // 10.1.2.255
    const zolt::HostId host = 0xC0A80714;  // 192.168.7.20
    const std::vector<ParseCase> cases = {
        {"", {}, {}},
        {"   ", {}, {}},
        {" , ,,\t", {}, {}},
        {"10.1.2.255", {lan2}, {}},
        {"10.1.2.255 192.168.7.20", {lan2, host}, {}},
        {"10.1.2.255,192.168.7.20", {lan2, host}, {}},
        {"10.1.2.255, 192.168.7.20", {lan2, host}, {}},
        {"  10.1.2.255\t192.168.7.20  ", {lan2, host}, {}},
        {"192.168.7.20 10.1.2.255", {host, lan2}, {}},
        {"255.255.255.255", {0xFFFFFFFFu}, {}},
        {"0.0.0.1", {1}, {}},
        {"xyz", {}, {"xyz"}},
        {"10.1.2.255 xyz 192.168.7.20 host.example", {lan2, host}, {"xyz", "host.example"}},
        {"10.1.2.255;192.168.7.20", {}, {"10.1.2.255;192.168.7.20"}},
        // The classic parser's other forms mean another address than they seem to.
        {"10.1", {}, {"10.1"}},
        {"167838463", {}, {"167838463"}},
        {"010.1.2.255", {}, {"010.1.2.255"}},
        {"0x0a.1.2.255", {}, {"0x0a.1.2.255"}},
        {"256.1.2.3", {}, {"256.1.2.3"}},
        {"1.2.3.4.5", {}, {"1.2.3.4.5"}},
        {"10.1.2.", {}, {"10.1.2."}},
        {"10..2.255", {}, {"10..2.255"}},
        {"+10.1.2.255", {}, {"+10.1.2.255"}},
        {"1000.1.2.3", {}, {"1000.1.2.3"}},
    };
    for (const ParseCase& c : cases) {
        // The cases share one test, so the trace names the text behind any failure.
        SCOPED_TRACE(std::string("text \"") + c.text + "\"");
        const OtherNetworks parsed = vemba::ParseOtherNetworks(c.text);
        // Addresses keep the order they were written in, as the swapped pair of cases shows.
        EXPECT_EQ(parsed.addresses, c.addresses);
        EXPECT_EQ(parsed.rejected, c.rejected);
    }
}

// Only ASCII digits make an address, so the whole entry lands in rejected even though the text
// looks like 10.1.2.255.
TEST(OtherNetworksParse, DigitsOfOtherScriptsAreNoAddress) {
    // "10.1.2.２５５" with full-width digits.
    const wxString text = wxString::FromUTF8("10.1.2.\xEF\xBC\x92\xEF\xBC\x95\xEF\xBC\x95");
    const OtherNetworks parsed = vemba::ParseOtherNetworks(text);
    EXPECT_TRUE(parsed.addresses.empty());
    EXPECT_EQ(parsed.rejected, std::vector<wxString>{text});
}

// A configuration file with the given content in the test's home directory.
class StartupConfig : public testing::Test {
protected:
    void TearDown() override {
        if (wxFileExists(m_path)) wxRemoveFile(m_path);
    }

    vemba::Config& load(const std::string& content) {
        // Every load writes the same path, so each case in a loop overwrites the previous file,
        // and the new Config replaces and frees the old one.
        m_path = wxFileName::GetHomeDir() + "/other-networks-test.cfg";
        {
            // The stream closes at the end of the block, so the bytes are on disk before Config
            // opens the file.
            wxFileOutputStream file(m_path);
            file.WriteAll(content.data(), content.size());
        }
        m_config = std::make_unique<vemba::Config>("dravik", m_path);
        return *m_config;
    }

    wxString m_path;
    std::unique_ptr<vemba::Config> m_config;
};

TEST_F(StartupConfig, AFileWithoutTheGroupHasNoOtherNetworks) {
    RecordedOutput report;
    // The file has no [Networks] group, like a file from an older version, so the result is an
    // empty list and nothing is reported.
    vemba::Config& config = load("[Global]\nPort=8989\nNick=alice\n[Status]\nType=1\n");
    EXPECT_TRUE(vemba::ReadOtherNetworks(config, report).empty());
    EXPECT_TRUE(report.lines.empty());
}

TEST_F(StartupConfig, TheGroupIsReadAndEachBadEntryReportedOnce) {
    struct Case {
        const char* line;
        std::vector<zolt::HostId> addresses;
        std::vector<wxString> reported;
    };
    // Blanks and commas may be mixed as separators. Each bad entry is quoted once, in file order,
    // and an entry other than Other in the group is ignored.
    const std::vector<Case> cases = {
        {"Other=10.1.2.255 192.168.7.20", {0x0A0102FF, 0xC0A80714}, {}},
        {"Other=", {}, {}},
        {"Other=10.1.2.255, junk,192.168.7.20 10.1",
         {0x0A0102FF, 0xC0A80714},
         {"dravik: ignoring \"junk\" in Other networks: not an IPv4 address\n",
          "dravik: ignoring \"10.1\" in Other networks: not an IPv4 address\n"}},
        {"Unrelated=10.1.2.255", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        RecordedOutput report;
        vemba::Config& config =
            load(std::string("[Global]\nNick=alice\n[Networks]\n") + c.line + "\n");
        EXPECT_EQ(vemba::ReadOtherNetworks(config, report), c.addresses);
        EXPECT_EQ(report.lines, c.reported);
    }
}

}  // namespace
