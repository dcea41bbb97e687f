// The Wireshark dissector contrib/wireshark/dravik.lua, run in tshark over a capture that
// PcapWriter writes: one datagram of every type and record, framed by the library itself,
// and malformed ones. Every field of every datagram is checked; malformed datagrams are
// flagged as such, and the script never fails. tshark only reads the file (no name
// resolution, no capture); without tshark the tests skip.

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "tempdir.h"
#include "tshark.h"
#include "zolt/capabilities.h"
#include "zolt/command.h"
#include "zolt/commandcodes.h"
#include "zolt/datagram.h"
#include "zolt/initrecord.h"
#include "zolt/message.h"
#include "zolt/pcapwriter.h"
#include "zolt/status.h"

namespace {

using Bytes = std::vector<unsigned char>;
using Fields = std::map<std::string, std::string>;

const zolt::HostId kAlice = 0x0A630001;  // 10.99.0.1
const zolt::HostId kBob = 0x0A630002;    // 10.99.0.2
// Destination address of the broadcast INIT in WriteCapture.
const zolt::HostId kAll = 0xFFFFFFFF;
// Port of every datagram except the two cases that name their own.
const uint16_t kPort = 8989;

// Every field tshark prints, in this order; a datagram's expectation names those it has,
// and every other one must be empty.
const std::vector<std::string> kFields = {
    "dravik.magic",
    "dravik.flags",
    "dravik.flags.all",
    "dravik.flags.crp",
    "dravik.type",
    "dravik.size",
    "dravik.payload",
    "dravik.init.name",
    "dravik.init.reserved",
    "dravik.status.type",
    "dravik.status.description",
    "dravik.message.text",
    "dravik.command.id",
    "dravik.command.kind",
    "dravik.command.code",
    "dravik.command.priority",
    "dravik.command.reserved",
    "dravik.command.command",
    "dravik.command.name",
    "dravik.command.data",
    "dravik.command.caps.version",
    "dravik.command.caps.features",
    "dravik.command.caps.receipts",
    "dravik.command.text",
    "_ws.expert.group",
    "_ws.expert.message",
};

// Copies the framed bytes so the datagram outlives the packet object.
Bytes BytesOf(const zolt::RawPacket& packet) {
    return Bytes(packet.Raw(), packet.Raw() + packet.Size());
}

// The payload starts zero-filled and the name is copied to its start, so the name is zero-padded
// and the rest of the record stays zero; the expectations show 256 zero reserved bytes.
Bytes Init(const std::string& name, zolt::HostId dest) {
    unsigned char payload[zolt::kInitPayloadSize] = {};
    std::copy(name.begin(), name.end(), payload);
    return BytesOf(*zolt::FrameRaw(zolt::PACKET_INIT, payload, sizeof payload, dest));
}

// A datagram of the given type with no payload, addressed to 0.
Bytes Empty(zolt::PacketType type) {
    return BytesOf(*zolt::FrameRaw(type, nullptr, 0, 0));
}

// Builds a command with the given type, id, code, return code and priority, attaches data only
// when there is some, and frames it to kBob.
Bytes CommandDatagram(zolt::Command::Type type, int id, int code, const Bytes& data,
                      zolt::Command::ReturnCode result = zolt::Command::Ok, char priority = 0) {
    zolt::Command command(type, id, code);
    command.SetReturnCode(result);
    command.SetPriority(priority);
    if (!data.empty()) command.SetCommandData(data.data(), data.size());
    return BytesOf(*zolt::FramePacket(command, kBob));
}

// The library's own capability record, encoded into exactly Capabilities::kSize bytes; it is the
// data of both the capability query and the response.
Bytes OwnCapabilities() {
    Bytes record(zolt::Capabilities::kSize);
    zolt::Capabilities::Own().Encode(record.data());
    return record;
}

// A datagram as it goes into the capture, and what the dissector must make of it.
struct Datagram {
    std::string name;
    Bytes bytes;
    uint16_t port;
    Fields fields;   // beyond the header's, which every whole datagram has
    bool malformed;  // flagged with the dissector's malformed expert info
    bool dissected;  // claimed by the dissector at all
};

// Lowercase hex, two digits per byte, high nibble first: Bytes{1, 2, 3} gives "010203", the form
// the expected byte fields take.
std::string Hex(const Bytes& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (const unsigned char b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

// The header fields of a whole datagram.
Fields Header(const Bytes& d) {
    // Derives the expected header fields from the bytes themselves: the flags as 0x%02x and their
    // top two bits, the type byte in decimal, and the size as a signed little-endian 16-bit value
    // from bytes 6 and 7. It needs at least 8 bytes.
    const unsigned flags = d[zolt::kFlagsOffset];
    char flagText[8];
    std::snprintf(flagText, sizeof flagText, "0x%02x", flags);
    return {{"dravik.magic", "ZOLT"},
            {"dravik.flags", flagText},
            {"dravik.flags.all", (flags & 0x80) ? "1" : "0"},
            {"dravik.flags.crp", (flags & 0x40) ? "1" : "0"},
            {"dravik.type", std::to_string(d[zolt::kTypeOffset])},
            {"dravik.size", std::to_string(int16_t(d[6] | d[7] << 8))}};
}

// Overlays more on base; where both name a field, more wins.
Fields With(Fields base, const Fields& more) {
    for (const auto& field : more) base[field.first] = field.second;
    return base;
}

// Order matters: datagram i becomes frame i + 1 of the capture, which both tests rely on.
std::vector<Datagram> Datagrams() {
    std::vector<Datagram> all;
    // add merges the header fields with the given ones and marks the datagram well formed and
    // dissected.
    const auto add = [&](const std::string& name, const Bytes& bytes, const Fields& fields,
                         uint16_t port = kPort) {
        all.push_back({name, bytes, port, With(Header(bytes), fields), false, true});
    };
    const Bytes announce = Init("alice ☕", 0);
    add("INIT to all", announce,
        {{"dravik.init.name", "alice ☕"}, {"dravik.init.reserved", Hex(Bytes(256))}});
    add("INIT answer", Init(std::string(32, 'n'), kBob),
        {{"dravik.init.name", std::string(32, 'n')}, {"dravik.init.reserved", Hex(Bytes(256))}});
    add("BYE", Empty(zolt::PACKET_BYE), {});
    add("PING", Empty(zolt::PACKET_PING), {});
    add("STATUS",
        BytesOf(*zolt::FramePacket(zolt::Status(zolt::Status::Away, "out to \"lunch\""), kBob)),
        {{"dravik.status.type", "2"}, {"dravik.status.description", "out to \"lunch\""}});
    add("STATUS without description",
        BytesOf(*zolt::FramePacket(zolt::Status(zolt::Status::Busy, ""), 0)),
        {{"dravik.status.type", "3"}, {"dravik.status.description", ""}});
    const Bytes message = BytesOf(*zolt::FramePacket(zolt::Message("hello wörld"), kBob));
    add("MESSAGE", message, {{"dravik.message.text", "hello wörld"}});
    // The same bytes on port 40000: the dissector must claim them from the magic alone, unlike the
    // foreign datagram on 40001.
    add("MESSAGE on another port, found by its magic", message,
        {{"dravik.message.text", "hello wörld"}}, 40000);
    // Fields the query and the response share; each case adds only id, kind and name, with kind 0
    // for a query and 1 for a response.
    const Fields capabilities = {{"dravik.command.command", "0x444b0001"},
                                 {"dravik.command.caps.version", "1"},
                                 {"dravik.command.caps.features", "0x00000001"},
                                 {"dravik.command.caps.receipts", "1"},
                                 {"dravik.command.data", Hex(OwnCapabilities())},
                                 {"dravik.command.reserved", "000000"},
                                 {"dravik.command.code", "0"},
                                 {"dravik.command.priority", "0"}};
    add("capability query",
        CommandDatagram(zolt::Command::Query, 0x01020304, zolt::kCapabilitiesCommand,
                        OwnCapabilities()),
        With(capabilities, {{"dravik.command.id", "0x01020304"},
                            {"dravik.command.kind", "0"},
                            {"dravik.command.name", "capability query"}}));
    add("capability response",
        CommandDatagram(zolt::Command::Response, 0x01020304, zolt::kCapabilitiesCommand,
                        OwnCapabilities()),
        With(capabilities, {{"dravik.command.id", "0x01020304"},
                            {"dravik.command.kind", "1"},
                            {"dravik.command.name", "capability response"}}));
    const Fields chatLine = {{"dravik.command.id", "0xfedcba98"},
                             {"dravik.command.command", "0x444b0002"},
                             {"dravik.command.reserved", "000000"},
                             {"dravik.command.code", "0"},
                             {"dravik.command.priority", "0"}};
    // int(0xFEDCBA98) gives the command a negative id, which must still print as 0xfedcba98. The
    // data is three ASCII bytes and one three-byte UTF-8 character, expected both as hex and as
    // text.
    add("chat line",
        CommandDatagram(zolt::Command::Query, int(0xFEDCBA98), zolt::kChatLineCommand,
                        Bytes{'y', 'o', ' ', 0xE2, 0x98, 0x95}),
        With(chatLine, {{"dravik.command.kind", "0"},
                        {"dravik.command.name", "chat line"},
                        {"dravik.command.data", "796f20e29895"},
                        {"dravik.command.text", "yo ☕"}}));
    // A receipt carries no data, so neither a data nor a text field is expected.
    add("chat-line receipt",
        CommandDatagram(zolt::Command::Response, int(0xFEDCBA98), zolt::kChatLineCommand, {}),
        With(chatLine,
             {{"dravik.command.kind", "1"}, {"dravik.command.name", "chat-line receipt"}}));
    // Code 0x77 has no name of its own and is expected as "other"; the Busy return code is
    // expected as code 3, and priority 5 as given.
    add("other command",
        CommandDatagram(zolt::Command::Response, 42, 0x77, Bytes{1, 2, 3}, zolt::Command::Busy, 5),
        {{"dravik.command.id", "0x0000002a"},
         {"dravik.command.kind", "1"},
         {"dravik.command.code", "3"},
         {"dravik.command.priority", "5"},
         {"dravik.command.reserved", "000000"},
         {"dravik.command.command", "0x00000077"},
         {"dravik.command.name", "other"},
         {"dravik.command.data", "010203"}});

    // Odd but taken: shown with a note or warning, not as malformed.
    const unsigned char shortName[] = {'a', 'b', 0};
    // Three payload bytes instead of the whole record: the name ends at the zero, and no reserved
    // field is expected.
    add("INIT shorter than its record",
        BytesOf(*zolt::FrameRaw(zolt::PACKET_INIT, shortName, sizeof shortName, 0)),
        {{"dravik.init.name", "ab"}});
    // Three data bytes are fewer than a capability record, so no caps fields are expected, only
    // the raw data.
    add("capability record too short to offer anything",
        CommandDatagram(zolt::Command::Query, 7, zolt::kCapabilitiesCommand, Bytes{1, 0, 1}),
        {{"dravik.command.id", "0x00000007"},
         {"dravik.command.kind", "0"},
         {"dravik.command.code", "0"},
         {"dravik.command.priority", "0"},
         {"dravik.command.reserved", "000000"},
         {"dravik.command.command", "0x444b0001"},
         {"dravik.command.name", "capability query"},
         {"dravik.command.data", "010001"}});
    const unsigned char unknown[] = {'a', 'b', 'c'};
    // Type 9 is not one the dissector knows, so its payload is shown raw.
    add("unknown type", BytesOf(*zolt::FrameRaw(9, unknown, sizeof unknown, kBob)),
        {{"dravik.payload", "616263"}});

    // Malformed: the header's fields as far as they go, and the expert info.
    const auto bad = [&](const std::string& name, const Bytes& bytes, const Fields& fields) {
        // bad takes its fields as given, since Header cannot be applied to every malformed
        // datagram.
        all.push_back({name, bytes, kPort, fields, true, true});
    };
    Bytes disagrees = Empty(zolt::PACKET_PING);
    // Changes only the low byte of the size so it no longer matches the datagram's length.
    disagrees[6] = 50;
    bad("size field disagrees", disagrees, Header(disagrees));
    Bytes negative = Empty(zolt::PACKET_BYE);
    // Setting the high byte to 0x80 makes the signed size negative, whatever byte 6 holds.
    negative[7] = 0x80;
    bad("negative size", negative, Header(negative));
    // Six bytes: Header would read bytes 6 and 7, so no fields are expected at all.
    bad("shorter than a header", Bytes{'Z', 'O', 'L', 'T', 0x80, 2}, {});
    // A whole 8-byte header with a wrong last magic byte: only the magic is expected, and the
    // datagram must still be flagged.
    bad("no magic", Bytes{'Z', 'O', 'L', 'D', 0, 2, 8, 0}, {{"dravik.magic", "ZOLD"}});
    // A STATUS framed with no payload at all, so its type byte is missing.
    const Bytes noStatusType = BytesOf(*zolt::FrameRaw(zolt::PACKET_STATUS, nullptr, 0, kBob));
    bad("STATUS without its type byte", noStatusType, Header(noStatusType));
    // Five payload bytes, too few for a command's fixed part.
    const Bytes shortCommand = [] {
        const unsigned char five[5] = {1, 2, 3, 4, 0};
        return BytesOf(*zolt::FrameRaw(zolt::PACKET_COMMAND, five, sizeof five, kBob));
    }();
    bad("COMMAND shorter than its fixed part", shortCommand, Header(shortCommand));

    // Not ours: another port, no magic; the dissector leaves it alone.
    all.push_back(
        {"foreign datagram", Bytes{'h', 'e', 'l', 'l', 'o', 0, 0, 0}, 40001, {}, false, false});
    return all;
}

// A fresh folder, removed with its files.
void WriteCapture(const std::string& path, const std::vector<Datagram>& datagrams) {
    // Writes each datagram as one UDP packet from kAlice to kBob, or to kAll for "INIT to all",
    // with the datagram's port at both ends.
    zolt::PcapWriter writer;
    std::string error;
    ASSERT_TRUE(writer.Open(path, &error)) << error;
    // A fixed start time, advanced 1 ms per datagram, keeps the capture the same from run to run
    // and the frames in order.
    auto when = std::chrono::system_clock::time_point(std::chrono::seconds(1765965000));
    for (const Datagram& d : datagrams) {
        when += std::chrono::milliseconds(1);
        ASSERT_TRUE(writer.Write(when, kAlice, d.port, d.name == "INIT to all" ? kAll : kBob,
                                 d.port, d.bytes.data(), d.bytes.size(), &error))
            << error;
    }
    ASSERT_TRUE(writer.Close(&error)) << error;
}

class Dissector : public testing::Test {
protected:
    void SetUp() override {
        // Skipping in SetUp also skips the test body, and no capture is written.
        if (!Tshark::Available()) {
            GTEST_SKIP() << "tshark is not installed (scripts/install-deps.sh installs it)";
        }
        m_datagrams = Datagrams();
        WriteCapture(m_capture, m_datagrams);
    }

    TempDir m_folder{"tshark"};
    // Members are initialized in declaration order, so m_folder exists before its File call names
    // the capture.
    const std::string m_capture = m_folder.File("dravik.pcap");
    std::vector<Datagram> m_datagrams;
};

TEST_F(Dissector, ShowsEveryFieldOfEveryDatagram) {
    // frame.protocols goes first, so kFields[f] lands in values[f + 1].
    std::vector<std::string> fields{"frame.protocols"};
    fields.insert(fields.end(), kFields.begin(), kFields.end());
    int status = -1;
    std::string output;
    const auto rows = Tshark::Fields(m_capture, fields, &status, &output);
    ASSERT_EQ(status, 0) << output;
    // One row per frame; with any other count the rows would not line up with the datagrams.
    ASSERT_EQ(rows.size(), m_datagrams.size()) << output;
    for (size_t i = 0; i < rows.size(); ++i) {
        const Datagram& d = m_datagrams[i];
        const std::vector<std::string>& values = rows[i];
        SCOPED_TRACE(d.name + " (frame " + std::to_string(i + 1) + ")");
        // A datagram the dissector does not claim falls to tshark's generic data protocol.
        EXPECT_EQ(values[0], d.dissected ? "raw:ip:udp:dravik" : "raw:ip:udp:data");
        for (size_t f = 0; f < kFields.size(); ++f) {
            const std::string& name = kFields[f];
            // The two expert fields can hold several entries per frame, so they are searched below
            // instead of compared whole.
            if (name.compare(0, 4, "_ws.") == 0) continue;
            const auto expected = d.fields.find(name);
            EXPECT_EQ(values[f + 1], expected == d.fields.end() ? "" : expected->second) << name;
        }
        // _ws.expert.group is the second-last entry of kFields, so it sits in
        // values[kFields.size() - 1], and the messages sit in the last column.
        const std::string& groups = values[kFields.size() - 1];
        const std::string& messages = values[kFields.size()];
        // Expert group 117440512 (0x07000000) is "Malformed".
        EXPECT_EQ(groups.find("117440512") != std::string::npos, d.malformed)
            << "groups " << groups << " messages " << messages;
        // A failure inside the script shows up as a Lua Error expert message; none may appear for
        // any datagram.
        EXPECT_EQ(messages.find("Lua Error"), std::string::npos) << messages;
    }
}

TEST_F(Dissector, NeverFailsAndFlagsWhatIsMalformed) {
    int status = -1;
    // Full detail of every frame; tshark's own Malformed Packet note appears when a dissector
    // reads past the data it was given.
    const std::string verbose = Tshark::Run(m_capture, "-V", &status);
    ASSERT_EQ(status, 0) << verbose;
    EXPECT_EQ(verbose.find("Lua Error"), std::string::npos) << verbose;
    EXPECT_EQ(verbose.find("[Malformed Packet"), std::string::npos)
        << "the dissector read past a datagram's end";

    // Filters on the dissector's malformed field and prints only the frame numbers.
    const std::string flagged =
        Tshark::Run(m_capture, "-Y dravik.malformed -T fields -e frame.number", &status);
    ASSERT_EQ(status, 0) << flagged;
    std::string expected;
    for (size_t i = 0; i < m_datagrams.size(); ++i) {
        // Frame numbers start at 1, so datagram i is frame i + 1.
        if (m_datagrams[i].malformed) expected += std::to_string(i + 1) + "\n";
    }
    std::string numbers;
    for (const std::string& line : Split(flagged, '\n')) {
        // Keeps only lines made of digits, dropping any other line in the output, so the list can
        // be compared with expected exactly.
        if (!line.empty() && line.find_first_not_of("0123456789") == std::string::npos) {
            numbers += line + "\n";
        }
    }
    EXPECT_EQ(numbers, expected) << flagged;
}

}  // namespace
