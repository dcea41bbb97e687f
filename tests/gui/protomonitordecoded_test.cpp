// The protocol monitor's decoded view with its filters, and Save capture: the datagrams seen
// since the monitor opened, written as a pcap file that is read back here.
#include "messageboxexpect.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/regex.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/tokenzr.h>
#include <wx/xrc/xmlres.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app.h"
#include "capturebuffer.h"
#include "floodtally.h"
#include "guitest.h"
#include "looplatency.h"
#include "protomonitor.h"
#include "zolt/command.h"
#include "zolt/commandcodes.h"
#include "zolt/datagram.h"
#include "zolt/initrecord.h"
#include "zolt/message.h"
#include "zolt/status.h"

using guitest::WaitFor;
using vemba::ProtoMonitor;

namespace {

using Bytes = std::vector<unsigned char>;

const zolt::HostId Alice = 0x0A630002;  // 10.99.0.2
const zolt::HostId Bob = 0x0A63000C;    // 10.99.0.12

// Copies the framed datagram's bytes into a plain vector, so the packet object is freed on return
// and the tests can compare raw bytes with what the decoded view and the pcap file report.
Bytes BytesOf(std::unique_ptr<zolt::RawPacket> datagram) {
    return Bytes(datagram->Raw(), datagram->Raw() + datagram->Size());
}

// The INIT payload has a fixed size and starts zero-filled, with the name copied at its start, so
// every INIT here frames to the same size=296 whatever the nick. With dest 0 the expected line
// reads "out all" and flags=ALL.
Bytes Init(const std::string& name, zolt::HostId dest) {
    Bytes payload(zolt::kInitPayloadSize, 0);
    std::copy(name.begin(), name.end(), payload.begin());
    return BytesOf(zolt::FrameRaw(zolt::PACKET_INIT, payload.data(), payload.size(), dest));
}

// Every status built here is framed towards Alice.
Bytes Status(zolt::Status::Type type, const std::string& description) {
    return BytesOf(zolt::FramePacket(zolt::Status(type, description), Alice));
}

Bytes Message(const std::string& text) {
    return BytesOf(zolt::FramePacket(zolt::Message(text), Alice));
}

// Builds a query command with the chat-line code, with the text as its command data. For id 0x2A
// the decoded line shows id=0x0000002a and text="yo".
Bytes ChatLine(int id, const std::string& text) {
    zolt::Command command(zolt::Command::Query, id, zolt::kChatLineCommand);
    command.SetCommandData(reinterpret_cast<const unsigned char*>(text.data()), text.size());
    return BytesOf(zolt::FramePacket(command, Alice));
}

// A header-only datagram with no payload and destination 0. The expected lines show it as size=8
// with flags=ALL, so a bare header is 8 bytes.
Bytes Empty(zolt::PacketType type) {
    return BytesOf(zolt::FrameRaw(type, nullptr, 0, 0));
}

// One record of a pcap file.
struct Record {
    // Taken from the record header's first field. The from/to fields come from the IPv4 source and
    // destination, and the ports from the UDP header.
    uint32_t seconds;
    zolt::HostId from;
    uint16_t fromPort;
    zolt::HostId to;
    uint16_t toPort;
    Bytes payload;
};

// pcap headers are read little-endian. The top byte is widened before the shift, so that a byte of
// 0x80 or more is never shifted into an int's sign bit.
uint32_t Little32(const Bytes& b, size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}
// IPv4 addresses are big-endian (network order). The top byte is widened for the same reason as in
// Little32.
uint32_t Big32(const Bytes& b, size_t at) {
    return (static_cast<uint32_t>(b[at]) << 24) | (b[at + 1] << 16) | (b[at + 2] << 8) | b[at + 3];
}
// Used for the big-endian IPv4 total length, the UDP length and the UDP ports.
uint16_t Big16(const Bytes& b, size_t at) {
    return static_cast<uint16_t>((b[at] << 8) | b[at + 1]);
}

// Reads a classic little-endian pcap file of raw IPv4 records as any reader would: the file
// header, then per record its header, an IPv4 header (of the length it says), a UDP header
// and the datagram. A flaw fails the test.
std::vector<Record> ReadPcap(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    // Reads the whole file into memory. A missing file yields no bytes, and the size check below
    // then fails.
    const Bytes bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::vector<Record> records;
    EXPECT_GE(bytes.size(), 24u);
    // The global header is 24 bytes. Returning here keeps the reads below from indexing past the
    // end of a short file.
    if (bytes.size() < 24) return records;
    // The pcap magic number, read little-endian, also confirms the writer's byte order.
    EXPECT_EQ(Little32(bytes, 0), 0xa1b2c3d4u);
    EXPECT_EQ(Little32(bytes, 20), 101u);  // LINKTYPE_RAW
    size_t at = 24;
    // Each record header is 16 bytes: seconds, microseconds, included length and original length.
    while (at + 16 <= bytes.size()) {
        const uint32_t included = Little32(bytes, at + 8);
        // The included length equals the original length only when the record was stored whole.
        EXPECT_EQ(included, Little32(bytes, at + 12)) << "record at " << at << " was cut";
        const size_t ip = at + 16;
        // 28 is a minimal 20-byte IPv4 header plus an 8-byte UDP header. This guard comes before
        // any index into the record.
        if (ip + included > bytes.size() || included < 28) {
            ADD_FAILURE() << "record at " << at << " runs past the file or is too short";
            return records;
        }
        // The high nibble of the first IPv4 byte is the version.
        EXPECT_EQ(bytes[ip] >> 4, 4);
        // The low nibble counts 32-bit words. For example, 0x45 gives 5 * 4 = 20 bytes.
        const size_t ipLength = (bytes[ip] & 0x0F) * 4u;
        // IPv4 protocol number 17 is UDP.
        EXPECT_EQ(bytes[ip + 9], 17) << "not UDP";
        // The IPv4 total length must cover exactly the captured bytes, with no padding after the
        // datagram.
        EXPECT_EQ(Big16(bytes, ip + 2), included);
        const size_t udp = ip + ipLength;
        // The UDP length counts its own 8-byte header plus the payload. For example, 36 included
        // bytes with a 20-byte IP header give 16.
        EXPECT_EQ(Big16(bytes, udp + 4), included - ipLength);
        // The source address sits at IP offset 12 and the destination at 16. The payload runs from
        // after the 8-byte UDP header to the record's end.
        records.push_back(Record{Little32(bytes, at), Big32(bytes, ip + 12), Big16(bytes, udp),
                                 Big32(bytes, ip + 16), Big16(bytes, udp + 2),
                                 Bytes(bytes.begin() + udp + 8, bytes.begin() + ip + included)});
        at = ip + included;
    }
    // The loop stops once fewer than 16 bytes remain, so any such leftover is caught here.
    EXPECT_EQ(at, bytes.size()) << "bytes after the last record";
    return records;
}

class ProtoMonitorDecodedTest : public testing::Test {
protected:
    void SetUp() override {
        // The monitor is a single window held in a static. A window left open by an earlier test
        // would break this test's assumptions, so SetUp refuses to start.
        ASSERT_EQ(ProtoMonitor::ms_window, nullptr);
        m_monitor = ProtoMonitor::Open(nullptr, wxGetApp().m_engine);
        // Each control is looked up by its XRC name. wxDynamicCast yields null for a missing
        // control or a wrong type, and the asserts below catch that.
        m_decoded = wxDynamicCast(m_monitor->FindWindow(XRCID("txtDecoded")), wxTextCtrl);
        m_peer = wxDynamicCast(m_monitor->FindWindow(XRCID("txtPeerFilter")), wxTextCtrl);
        m_type = wxDynamicCast(m_monitor->FindWindow(XRCID("choTypeFilter")), wxChoice);
        m_outcome = wxDynamicCast(m_monitor->FindWindow(XRCID("lblCaptureOutcome")), wxStaticText);
        ASSERT_NE(m_decoded, nullptr);
        ASSERT_NE(m_peer, nullptr);
        ASSERT_NE(m_type, nullptr);
        ASSERT_NE(m_outcome, nullptr);
        // mkdtemp rewrites the XXXXXX in place, so the pattern must be a writable array. Each test
        // gets its own folder for saved captures.
        char pattern[] = "/tmp/dravik-capture-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_dir = pattern;
    }
    void TearDown() override {
        // TearDown waits until the static is cleared, so the next SetUp's check that no monitor is
        // open holds.
        ProtoMonitor::DestroyIfOpen();
        EXPECT_TRUE(
            WaitFor("the monitor to be gone", [] { return ProtoMonitor::ms_window == nullptr; }));
        // Removing the folder recursively also removes any capture files a test wrote.
        wxFileName::Rmdir(m_dir, wxPATH_RMDIR_RECURSIVE);
    }

    void append(const Bytes& data, ProtoMonitor::DataType type, zolt::HostId host) {
        // AppendIfOpen is static and takes an unsigned int length, hence the cast.
        ProtoMonitor::AppendIfOpen(data.data(), static_cast<unsigned int>(data.size()), type, host);
    }

    // The decoded lines, each without its time column.
    std::vector<wxString> lines() const {
        std::vector<wxString> got;
        // The '\0' escape character means no escape character is used. Empty pieces, such as the
        // one after a trailing newline, are dropped.
        for (const wxString& line : wxSplit(m_decoded->GetValue(), '\n', '\0')) {
            // Lines starting with "HH:MM:SS " have those 9 characters cut, so expectations do not
            // depend on the clock.
            if (!line.empty()) got.push_back(m_time.Matches(line) ? line.Mid(9) : line);
        }
        return got;
    }

    testing::AssertionResult shows(const std::vector<wxString>& want) {
        std::vector<wxString> got;
        // The view is polled until it equals want. On timeout, the last lines seen are listed in
        // the failure message.
        if (WaitFor("the decoded view to show " + std::to_string(want.size()) + " lines", [&] {
                got = lines();
                return got == want;
            })) {
            return testing::AssertionSuccess();
        }
        testing::AssertionResult failure = testing::AssertionFailure();
        for (const wxString& line : got) failure << "\n  " << line;
        return failure;
    }

    void chooseType(const wxString& type) {
        // Selecting a string programmatically does not send wxEVT_CHOICE. The event is built by
        // hand with the selection's index and string, and then processed as a user's choice would
        // be.
        ASSERT_TRUE(m_type->SetStringSelection(type)) << type;
        wxCommandEvent event(wxEVT_CHOICE, m_type->GetId());
        event.SetEventObject(m_type);
        event.SetInt(m_type->GetSelection());
        event.SetString(type);
        m_type->ProcessWindowEvent(event);
    }

    // Presses Save capture and answers its file dialog with path.
    void saveCaptureAs(const wxString& path) {
        wxButton* button = wxDynamicCast(m_monitor->FindWindow(XRCID("btnSaveCapture")), wxButton);
        ASSERT_NE(button, nullptr);
        wxCommandEvent click(wxEVT_BUTTON, button->GetId());
        click.SetEventObject(button);
        // wxTEST_DIALOG runs the click while expecting a modal file dialog, which is answered with
        // path as if the user had picked it.
        wxTEST_DIALOG(button->ProcessWindowEvent(click), wxExpectModal<wxFileDialog>(path));
    }

    ProtoMonitor* m_monitor = nullptr;
    wxTextCtrl* m_decoded = nullptr;
    wxTextCtrl* m_peer = nullptr;
    wxChoice* m_type = nullptr;
    wxStaticText* m_outcome = nullptr;
    std::string m_dir;
    // Matches the leading time column that lines() strips.
    const wxRegEx m_time{"^[0-9]{2}:[0-9]{2}:[0-9]{2} "};
};

TEST_F(ProtoMonitorDecodedTest, EachTypeIsOneLineWithItsFields) {
    Bytes crp = Empty(zolt::PACKET_PING);
    // Sets the CRP bit in the header's flags byte, which the view lists as flags=ALL,CRP.
    crp[zolt::kFlagsOffset] |= zolt::FLAG_CRP;
    // A command frame with no payload is 8 bytes, so it is shown as COMMAND with
    // problem=shorter-than-a-command.
    const Bytes shortCommand = BytesOf(zolt::FrameRaw(zolt::PACKET_COMMAND, nullptr, 0, Alice));
    append(Init("bob", 0), ProtoMonitor::Outgoing, 0);
    append(Init("alice", Alice), ProtoMonitor::Incoming, Alice);
    append(Status(zolt::Status::Away, "at \"lunch\"\n"), ProtoMonitor::Incoming, Alice);
    append(Message("hi there"), ProtoMonitor::Outgoing, Alice);
    append(ChatLine(0x2A, "yo"), ProtoMonitor::Incoming, Alice);
    append(crp, ProtoMonitor::Incoming, Alice);
    append(Empty(zolt::PACKET_BYE), ProtoMonitor::Incoming, Alice);
    append(shortCommand, ProtoMonitor::Incoming, Alice);
    // Three bytes are fewer than the 8-byte header, so the type column reads SHORT.
    append(Bytes{'Z', 'O', 'L'}, ProtoMonitor::Incoming, Alice);
    EXPECT_TRUE(shows({
        "out all             INIT    flags=ALL size=296 nick=\"bob\"",
        "in  10.99.0.2       INIT    flags=- size=296 nick=\"alice\"",
        "in  10.99.0.2       STATUS  flags=- size=20 status=away status_type=2 "
        "description=\"at \\\"lunch\\\"\\n\"",
        "out 10.99.0.2       MESSAGE flags=- size=16 text=\"hi there\"",
        "in  10.99.0.2       COMMAND flags=- size=22 id=0x0000002a kind=query code=0 priority=0 "
        "command=0x444b0002 name=chat-line text=\"yo\"",
        "in  10.99.0.2       PING    flags=ALL,CRP size=8",
        "in  10.99.0.2       BYE     flags=ALL size=8",
        "in  10.99.0.2       COMMAND flags=- size=8 problem=shorter-than-a-command",
        "in  10.99.0.2       SHORT   flags=- size=3 problem=shorter-than-a-header",
    }));
    // The hex view got them all as ever.
    auto* hex = wxDynamicCast(m_monitor->FindWindow(XRCID("txtMonitor")), wxTextCtrl);
    // The hex view is fed by the same appends. The last datagram "ZOL" appears there as 5A4F 4C.
    EXPECT_TRUE(WaitFor("the hex view to show the last datagram",
                        [&] { return hex->GetValue().Contains("(packet ):\n0000  5A4F 4C"); }));
}

// A long peer text stays on its line, cut.
TEST_F(ProtoMonitorDecodedTest, LongPeerTextIsCut) {
    // 1000 characters are far past the cut. The line keeps 160 of them, then an ellipsis (U+2026,
    // written in UTF-8) and the closing quote.
    append(Message(std::string(1000, 'x')), ProtoMonitor::Incoming, Alice);
    ASSERT_TRUE(WaitFor("the message line", [&] { return lines().size() == 1; }));
    const wxString line = lines()[0];
    EXPECT_TRUE(line.EndsWith(wxString(160, 'x') + wxString::FromUTF8("\xE2\x80\xA6\""))) << line;
    // Bounds the whole line, fields included.
    EXPECT_LT(line.length(), 250u);
}

// The peer filter matches a part of the address or of the nick the peer announced, in any
// case; the type filter one type; both together; clearing them shows everything again.
TEST_F(ProtoMonitorDecodedTest, FiltersByPeerAndType) {
    // The nick is capitalised here, so the lower-case "ALI" case proves the peer filter ignores
    // case.
    append(Init("Alice", Alice), ProtoMonitor::Incoming, Alice);
    append(Init("bob", Bob), ProtoMonitor::Incoming, Bob);
    append(Status(zolt::Status::Busy, ""), ProtoMonitor::Incoming, Alice);
    append(Message("to bob"), ProtoMonitor::Outgoing, Bob);
    // Destination 0 is shown as "all". The "all" case then matches only this line, since "Alice"
    // does not contain "all".
    append(Empty(zolt::PACKET_PING), ProtoMonitor::Outgoing, 0);
    const wxString aliceInit = "in  10.99.0.2       INIT    flags=- size=296 nick=\"Alice\"";
    const wxString bobInit = "in  10.99.0.12      INIT    flags=- size=296 nick=\"bob\"";
    const wxString aliceStatus =
        "in  10.99.0.2       STATUS  flags=- size=9 status=busy status_type=3 description=\"\"";
    const wxString toBob = "out 10.99.0.12      MESSAGE flags=- size=14 text=\"to bob\"";
    const wxString ping = "out all             PING    flags=ALL size=8";
    ASSERT_TRUE(shows({aliceInit, bobInit, aliceStatus, toBob, ping}));

    struct Case {
        const char* peer;
        const char* type;
        std::vector<wxString> shown;
    };
    // The cases include "0.12", which matches only Bob's address; "10.99.0.", which matches every
    // line but the ping; and "bob" with STATUS, which shows nothing because the only status came
    // from Alice.
    const std::vector<Case> cases = {
        {"ALI", "All types", {aliceInit, aliceStatus}},
        {"0.12", "All types", {bobInit, toBob}},
        {"10.99.0.", "All types", {aliceInit, bobInit, aliceStatus, toBob}},
        {"all", "All types", {ping}},
        {"carol", "All types", {}},
        {"", "INIT", {aliceInit, bobInit}},
        {"", "PING", {ping}},
        {"", "BYE", {}},
        {"bob", "MESSAGE", {toBob}},
        {"bob", "STATUS", {}},
        {"", "All types", {aliceInit, bobInit, aliceStatus, toBob, ping}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.peer) + " / " + c.type);
        m_peer->SetValue(c.peer);  // sends the text event, as typing does
        chooseType(c.type);
        EXPECT_TRUE(shows(c.shown));
    }

    // New datagrams are filtered as they come.
    m_peer->SetValue("bob");
    append(Status(zolt::Status::Away, "x"), ProtoMonitor::Incoming, Alice);
    append(Empty(zolt::PACKET_BYE), ProtoMonitor::Incoming, Bob);
    // Alice's new status is hidden by the filter, while Bob's BYE appears after his earlier lines.
    EXPECT_TRUE(shows({bobInit, toBob, "in  10.99.0.12      BYE     flags=ALL size=8"}));
}

// Handed 50,000 datagrams at once, the decoded view draws some, counts the rest in its
// not-shown lines and keeps at most MaxLines lines; the loop keeps answering.
TEST_F(ProtoMonitorDecodedTest, FloodIsCountedAndBounded) {
    // The monitor is shown and focused, so the decoded view really draws during the flood.
    ASSERT_TRUE(guitest::ShowAndFocus(m_monitor));
    const size_t count = 50000;
    const Bytes status = Status(zolt::Status::Away, "flood");
    // All 50,000 appends happen in one go, before the event loop runs. The next check is that the
    // loop then answers within a second.
    for (size_t i = 0; i < count; ++i) append(status, ProtoMonitor::Incoming, Alice);
    EXPECT_LT(guitest::TimeToAnswer(), std::chrono::seconds(1));

    FloodTally tally;
    ASSERT_TRUE(WaitFor("every datagram to be drawn or counted",
                        [&] {
                            // Counts the drawn status lines and the numbers in the not-shown
                            // lines. Their total must reach exactly the number appended.
                            tally = FloodTally::Of(lines(), [](const wxString& line) {
                                return line.StartsWith("in  10.99.0.2       STATUS");
                            });
                            return tally.Total() == count;
                        }))
        << tally.drawn << " drawn, " << tally.notShown << " not shown";
    // At most MaxPending datagrams may wait to be drawn, so all the others must appear in the
    // not-shown counts.
    EXPECT_GE(tally.notShown, count - vemba::DecodedLog::MaxPending);
    EXPECT_GT(tally.drawn, 0u);
    // The bound allows one line more than MaxLines.
    EXPECT_LE(static_cast<size_t>(m_decoded->GetNumberOfLines()), vemba::DecodedLog::MaxLines + 1);
}

// Save capture writes every datagram seen since the monitor opened, in order, with the
// peer's address, the engine's port at both ends and the bytes as they were.
TEST_F(ProtoMonitorDecodedTest, SaveCaptureWritesWhatTheMonitorSaw) {
    // Each datagram is paired with the host it was appended for, so records can be matched one by
    // one in order.
    const std::vector<std::pair<Bytes, zolt::HostId>> sent = {
        {Init("alice", Alice), Alice}, {Message("hello"), Alice}, {Empty(zolt::PACKET_PING), 0}};
    append(sent[0].first, ProtoMonitor::Incoming, Alice);
    append(sent[1].first, ProtoMonitor::Outgoing, Alice);
    append(sent[2].first, ProtoMonitor::Outgoing, 0);
    const std::string path = m_dir + "/seen.pcap";
    saveCaptureAs(path);
    EXPECT_EQ(m_outcome->GetLabel(), "Saved 3 datagrams to " + path + ".");

    const std::vector<Record> records = ReadPcap(path);
    ASSERT_EQ(records.size(), 3u);
    const vemba::ZoltClient& engine = wxGetApp().m_client;
    const zolt::HostId own = engine.GetHost();
    const uint16_t port = static_cast<uint16_t>(engine.GetPort());
    // Incoming records run from Alice to this host and outgoing ones the other way. Destination 0
    // is written as the broadcast address 255.255.255.255.
    const std::vector<std::pair<zolt::HostId, zolt::HostId>> ends = {
        {Alice, own}, {own, Alice}, {own, 0xFFFFFFFF}};
    // Record times must fall within the last minute before this check.
    const uint32_t now = static_cast<uint32_t>(std::time(nullptr));
    for (size_t i = 0; i < records.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(records[i].from, ends[i].first);
        EXPECT_EQ(records[i].to, ends[i].second);
        EXPECT_EQ(records[i].fromPort, port);
        EXPECT_EQ(records[i].toPort, port);
        EXPECT_EQ(records[i].payload, sent[i].first);
        EXPECT_LE(records[i].seconds, now);
        EXPECT_GE(records[i].seconds + 60, now);
    }

    // A second save has the datagrams since as well.
    append(Empty(zolt::PACKET_BYE), ProtoMonitor::Incoming, Bob);
    saveCaptureAs(path);
    EXPECT_EQ(m_outcome->GetLabel(), "Saved 4 datagrams to " + path + ".");
    EXPECT_EQ(ReadPcap(path).size(), 4u);
}

// A file that cannot be written is reported in the status line, with the reason and what
// to do; the monitor carries on.
TEST_F(ProtoMonitorDecodedTest, UnwritableCaptureIsReportedInWords) {
    append(Empty(zolt::PACKET_PING), ProtoMonitor::Incoming, Alice);
    // A regular file where the folder should be: not even root can write there.
    const std::string notAFolder = m_dir + "/file";
    // Creating a regular file and then saving beneath it makes the open fail with "Not a
    // directory".
    std::ofstream(notAFolder) << "x";
    const std::string path = notAFolder + "/capture.pcap";
    saveCaptureAs(path);
    const wxString outcome = m_outcome->GetLabel();
    EXPECT_TRUE(outcome.StartsWith("Capture not saved: ")) << outcome;
    EXPECT_TRUE(outcome.Contains("capture.pcap")) << outcome;
    EXPECT_TRUE(outcome.Contains("Not a directory")) << outcome;
    EXPECT_TRUE(outcome.EndsWith("Choose another file or folder.")) << outcome;
    // The monitor is still the open window after the failure.
    EXPECT_EQ(ProtoMonitor::ms_window, m_monitor);
}

// Cancelling the file dialog writes nothing and says nothing.
TEST_F(ProtoMonitorDecodedTest, CancelledSaveWritesNothing) {
    append(Empty(zolt::PACKET_PING), ProtoMonitor::Incoming, Alice);
    wxButton* button = wxDynamicCast(m_monitor->FindWindow(XRCID("btnSaveCapture")), wxButton);
    ASSERT_NE(button, nullptr);
    wxCommandEvent click(wxEVT_BUTTON, button->GetId());
    click.SetEventObject(button);
    const std::string path = m_dir + "/cancelled.pcap";
    wxTEST_DIALOG(button->ProcessWindowEvent(click),
                  wxExpectModal<wxFileDialog>(path, wxID_CANCEL));
    // On cancel, the outcome label stays empty and no file is created.
    EXPECT_EQ(m_outcome->GetLabel(), "");
    EXPECT_FALSE(wxFileName::FileExists(path));
}

// The capture keeps the newest datagrams within its count and its bytes, and the file and
// its outcome say how many older ones were let go.
TEST(CaptureBufferTest, KeepsTheNewestWithinItsBoundsAndSaysWhatItLetGo) {
    struct Case {
        const char* name;
        size_t size;
        size_t added;
        size_t kept;
    };
    // The number of 4096-byte datagrams that fit in MaxBytes. The "bytes" case adds 16 more than
    // fit, and the "count" case adds 10 more than MaxDatagrams.
    const size_t full = vemba::CaptureBuffer::MaxBytes / 4096;
    const std::vector<Case> cases = {
        {"count", 8, vemba::CaptureBuffer::MaxDatagrams + 10, vemba::CaptureBuffer::MaxDatagrams},
        {"bytes", 4096, full + 16, full},
    };
    char pattern[] = "/tmp/dravik-capture-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string dir = pattern;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vemba::CaptureBuffer buffer;
        Bytes datagram(c.size);
        const auto start = std::chrono::system_clock::now();
        for (size_t i = 0; i < c.added; ++i) {
            // The first byte tags each datagram with its index, modulo 256, so the order of the
            // records can be checked.
            datagram[0] = static_cast<unsigned char>(i);
            buffer.Add(vemba::CaptureBuffer::Direction::In, Alice, datagram.data(), datagram.size(),
                       start + std::chrono::seconds(i));
        }
        EXPECT_EQ(buffer.Size(), c.kept);
        EXPECT_EQ(buffer.NotKept(), c.added - c.kept);
        // A single missed datagram makes the outcome use the singular "1 datagram came too fast".
        buffer.CountMissed(1);
        const std::string path = dir + "/" + c.name + ".pcap";
        // Saves with Bob as this host's address and port 9999.
        const vemba::CaptureBuffer::Outcome outcome = buffer.Save(path, Bob, 9999);
        EXPECT_EQ(outcome.Text(), "Saved " + std::to_string(c.kept) + " datagrams to " + path +
                                      "; " + std::to_string(c.added - c.kept) +
                                      " datagrams seen before were no longer kept; 1 datagram "
                                      "came too fast to reach the monitor.");
        const std::vector<Record> records = ReadPcap(path);
        ASSERT_EQ(records.size(), c.kept);
        // The oldest kept is the first one not let go.
        EXPECT_EQ(records.front().payload[0], static_cast<unsigned char>(c.added - c.kept));
        EXPECT_EQ(records.back().payload[0], static_cast<unsigned char>(c.added - 1));
    }
    // The loop writes one file per case into this folder, so it is removed after all cases.
    wxFileName::Rmdir(dir, wxPATH_RMDIR_RECURSIVE);
}

}  // namespace
