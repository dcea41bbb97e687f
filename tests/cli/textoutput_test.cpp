// What dravik-cli writes of text that came from the network: always valid UTF-8, a JSON
// string that any parser takes, a text field that cannot break its line; the peer list in
// columns and as JSON; a datagram decoded for the monitor.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "datagramview.h"
#include "peerlistcommand.h"
#include "textformat.h"
#include "zolt/command.h"
#include "zolt/commandcodes.h"
#include "zolt/datagram.h"
#include "zolt/initrecord.h"
#include "zolt/message.h"
#include "zolt/status.h"

namespace {

using dravikcli::DatagramView;
using dravikcli::Peer;

// One string of bytes as a peer might send it, and what each formatter must turn it into.
struct TextCase {
    std::string name;
    std::string bytes;
    // JsonString's result, surrounding quotes included.
    std::string json;
    std::string line;
};

// For each case both formatters are compared, and the JSON form must itself be valid UTF-8.
// IsValidUtf8 must also be true exactly when ValidUtf8 returns its input unchanged.
TEST(CliText, PeerBytesComeOutAsValidEscapedUtf8) {
    // Invalid bytes are replaced one by one with U+FFFD (EF BF BD). A cut three-byte sequence of
    // two bytes gives two, an overlong pair gives two, a surrogate three, and the four bytes past
    // U+10FFFF give four.
    const std::vector<TextCase> cases = {
        {"plain", "hello", "\"hello\"", "hello"},
        {"multibyte", "grüße ☕ 🎉", "\"grüße ☕ 🎉\"", "grüße ☕ 🎉"},
        {"quote and backslash", "a\"b\\c", "\"a\\\"b\\\\c\"", "a\"b\\\\c"},
        {"line breaks and tab", "1\n2\r3\t4", "\"1\\n2\\r3\\t4\"", "1\\n2\\r3\\t4"},
        {"escape and NUL", std::string("\x1b[2J\0x", 6), "\"\\u001b[2J\\u0000x\"",
         "\\x1b[2J\\x00x"},
        {"DEL", "a\x7f", "\"a\\u007f\"", "a\\x7f"},
        {"C1 control",
         "a\xc2\x9b"
         "b",
         "\"a\\u009bb\"", "a\\u009bb"},
        {"stray continuation byte", "a\x80z", "\"a\xEF\xBF\xBDz\"", "a\xEF\xBF\xBDz"},
        {"cut sequence at the end", "ab\xe2\x82", "\"ab\xEF\xBF\xBD\xEF\xBF\xBD\"",
         "ab\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"overlong slash", "\xc0\xaf", "\"\xEF\xBF\xBD\xEF\xBF\xBD\"", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"surrogate", "\xed\xa0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\"",
         "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"past U+10FFFF", "\xf4\x90\x80\x80",
         "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\"",
         "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"latin-1 byte", "caf\xe9", "\"caf\xEF\xBF\xBD\"", "caf\xEF\xBF\xBD"},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(dravikcli::JsonString(c.bytes), c.json);
        EXPECT_EQ(dravikcli::LineText(c.bytes), c.line);
        EXPECT_TRUE(dravikcli::IsValidUtf8(dravikcli::JsonString(c.bytes)));
        EXPECT_EQ(dravikcli::IsValidUtf8(c.bytes), dravikcli::ValidUtf8(c.bytes) == c.bytes);
    }
}

// An announced peer with its status set, unlike noStatus below, whose status stays unset.
Peer MakePeer(zolt::HostId host, const std::string& nick, zolt::Status::Type type,
              const std::string& description) {
    Peer peer;
    peer.host = host;
    peer.nick = nick;
    peer.announced = true;
    peer.status = zolt::Status(type, description);
    return peer;
}

const zolt::HostId kAlice = 0x0A630002;  // 10.99.0.2
const zolt::HostId kBob = 0x0A63000C;    // 10.99.0.12

TEST(CliPeerList, TextColumnsLineUpByCharacters) {
    Peer noStatus;
    noStatus.host = kBob;
    noStatus.nick = "bö";
    noStatus.announced = true;
    const std::string text = dravikcli::PeerListCommand::FormatText(
        {MakePeer(kAlice, "alice", zolt::Status::Away, "out\tto lunch"), noStatus});
    // Each column is as wide as its longest entry plus two spaces, counted in characters. "bö" is
    // three bytes but two characters, so it gets five spaces, just as "alice" gets two. The last
    // column is not padded, an unset status prints unknown with nothing after it, and the tab in
    // the description is escaped.
    EXPECT_EQ(text,
              "alice  10.99.0.2   away     out\\tto lunch\n"
              "bö     10.99.0.12  unknown\n");
    // No peers give empty text, with no header line.
    EXPECT_EQ(dravikcli::PeerListCommand::FormatText({}), "");
}

TEST(CliPeerList, JsonIsOneArrayOfObjects) {
    // One object per line inside the brackets, with a comma after all but the last. The quote in
    // the nick is escaped and the invalid byte in the description is replaced.
    EXPECT_EQ(dravikcli::PeerListCommand::FormatJson(
                  {MakePeer(kAlice, "al\"ice", zolt::Status::Busy, "a\xff"),
                   MakePeer(kBob, "bob", zolt::Status::Available, "")}),
              "[\n"
              "  {\"nick\": \"al\\\"ice\", \"address\": \"10.99.0.2\", \"status\": \"busy\", "
              "\"description\": \"a\xEF\xBF\xBD\"},\n"
              "  {\"nick\": \"bob\", \"address\": \"10.99.0.12\", \"status\": \"available\", "
              "\"description\": \"\"}\n"
              "]\n");
    // An empty list is [] on a single line.
    EXPECT_EQ(dravikcli::PeerListCommand::FormatJson({}), "[]\n");
}

// Copies the framed datagram's bytes so the packet can be freed when the unique_ptr goes out of
// scope.
std::vector<unsigned char> Bytes(std::unique_ptr<zolt::RawPacket> datagram) {
    return std::vector<unsigned char>(datagram->Raw(), datagram->Raw() + datagram->Size());
}

// The name is copied to the start of a zero-filled payload of kInitPayloadSize bytes; the view
// shows the name without the zero padding.
std::vector<unsigned char> Init(const std::string& name, zolt::HostId dest) {
    std::vector<unsigned char> payload(zolt::kInitPayloadSize, 0);
    std::copy(name.begin(), name.end(), payload.begin());
    return Bytes(zolt::FrameRaw(zolt::PACKET_INIT, payload.data(), payload.size(), dest));
}

// The command data is taken from the string's bytes, so it may hold any byte value.
zolt::Command MakeCommand(zolt::Command::Type type, int id, int code, const std::string& data) {
    zolt::Command command(type, id, code);
    command.SetCommandData(reinterpret_cast<const unsigned char*>(data.data()), data.size());
    return command;
}

struct DatagramCase {
    std::string name;
    DatagramView::Direction direction;
    zolt::HostId host;
    std::vector<unsigned char> bytes;
    std::string text;  // after the direction, address and type columns
    // Empty for cases where only the text form is checked.
    std::string json;
};

TEST(CliMonitor, EachDatagramTypeIsDecodedWithItsFields) {
    // A command with a code the view does not know. It is shown as name=other, with its Busy
    // return code as code=3 and its three data bytes as data=3.
    zolt::Command custom = MakeCommand(zolt::Command::Response, 7, 0x1234, "xyz");
    custom.SetReturnCode(zolt::Command::Busy);
    custom.SetPriority(-2);
    // An empty PING to destination 0, with CRP and an unnamed low bit added. Known flags print by
    // name and the rest in hex, giving ALL,CRP,0x01.
    std::vector<unsigned char> crp = Bytes(zolt::FrameRaw(zolt::PACKET_PING, nullptr, 0, 0));
    crp[zolt::kFlagsOffset] |= zolt::FLAG_CRP | 0x01;
    // Serves as the capability query's data and as payloads too short to be a whole command.
    const unsigned char capabilityRecord[] = {1, 0, 1, 0, 0, 0};
    std::string record(reinterpret_cast<const char*>(capabilityRecord), sizeof capabilityRecord);
    const auto in = DatagramView::Direction::In;
    const auto out = DatagramView::Direction::Out;
    // In the text form the direction is padded to 4, the address to 16 and the type to 8. Size
    // counts the whole datagram, 8 bytes plus payload: the empty BYE is 8, six bytes under COMMAND
    // make 14 and two under type 9 make 10. Ids print as eight hex digits, so 7 is 0x00000007 and
    // 0xFEDCBA98 cast to int still prints as 0xfedcba98.
    const std::vector<DatagramCase> cases = {
        {"announcement to all", out, 0, Init("bob", 0),
         "out all             INIT    flags=ALL size=296 nick=\"bob\"",
         "{\"direction\": \"out\", \"address\": \"all\", \"type\": \"INIT\", \"flags\": [\"ALL\"], "
         "\"size\": 296, \"nick\": \"bob\"}"},
        {"answer with a name of 32 bytes", in, kAlice, Init(std::string(32, 'n'), kAlice),
         "in  10.99.0.2       INIT    flags=- size=296 nick=\"" + std::string(32, 'n') + "\"", ""},
        {"goodbye", in, kAlice, Bytes(zolt::FrameRaw(zolt::PACKET_BYE, nullptr, 0, 0)),
         "in  10.99.0.2       BYE     flags=ALL size=8",
         "{\"direction\": \"in\", \"address\": \"10.99.0.2\", \"type\": \"BYE\", \"flags\": "
         "[\"ALL\"], \"size\": 8}"},
        {"ping with unusual flags", in, kAlice, crp,
         "in  10.99.0.2       PING    flags=ALL,CRP,0x01 size=8", ""},
        {"status", in, kAlice,
         Bytes(zolt::FramePacket(zolt::Status(zolt::Status::Away, "at \"lunch\""), kAlice)),
         "in  10.99.0.2       STATUS  flags=- size=19 status=away status_type=2 "
         "description=\"at \\\"lunch\\\"\"",
         "{\"direction\": \"in\", \"address\": \"10.99.0.2\", \"type\": \"STATUS\", \"flags\": [], "
         "\"size\": 19, \"status\": \"away\", \"status_type\": 2, \"description\": \"at "
         "\\\"lunch\\\"\"}"},
        {"status of a type unknown here", in, kAlice,
         Bytes(zolt::FramePacket(zolt::Status(static_cast<zolt::Status::Type>(9), ""), kAlice)),
         "in  10.99.0.2       STATUS  flags=- size=9 status=unknown status_type=9 description=\"\"",
         ""},
        {"message", in, kAlice, Bytes(zolt::FramePacket(zolt::Message("hi\nthere \xff"), kAlice)),
         "in  10.99.0.2       MESSAGE flags=- size=18 text=\"hi\\nthere \xEF\xBF\xBD\"",
         "{\"direction\": \"in\", \"address\": \"10.99.0.2\", \"type\": \"MESSAGE\", \"flags\": "
         "[], "
         "\"size\": 18, \"text\": \"hi\\nthere \xEF\xBF\xBD\"}"},
        {"capability query", out, kAlice,
         Bytes(zolt::FramePacket(
             MakeCommand(zolt::Command::Query, 0x01020304, zolt::kCapabilitiesCommand, record),
             kAlice)),
         "out 10.99.0.2       COMMAND flags=- size=26 id=0x01020304 kind=query code=0 priority=0 "
         "command=0x444b0001 name=capabilities version=1 receipts=yes",
         "{\"direction\": \"out\", \"address\": \"10.99.0.2\", \"type\": \"COMMAND\", \"flags\": "
         "[], "
         "\"size\": 26, \"id\": \"0x01020304\", \"kind\": \"query\", \"code\": 0, \"priority\": 0, "
         "\"command\": \"0x444b0001\", \"name\": \"capabilities\", \"version\": 1, \"receipts\": "
         "\"yes\"}"},
        {"chat line", in, kAlice,
         Bytes(zolt::FramePacket(MakeCommand(zolt::Command::Query, static_cast<int>(0xFEDCBA98u),
                                             zolt::kChatLineCommand, "yo"),
                                 kAlice)),
         "in  10.99.0.2       COMMAND flags=- size=22 id=0xfedcba98 kind=query code=0 priority=0 "
         "command=0x444b0002 name=chat-line text=\"yo\"",
         ""},
        {"receipt", out, kAlice,
         Bytes(zolt::FramePacket(MakeCommand(zolt::Command::Response, static_cast<int>(0xFEDCBA98u),
                                             zolt::kChatLineCommand, ""),
                                 kAlice)),
         "out 10.99.0.2       COMMAND flags=- size=20 id=0xfedcba98 kind=response code=0 "
         "priority=0 command=0x444b0002 name=chat-line data=0",
         ""},
        {"another program's command", in, kAlice, Bytes(zolt::FramePacket(custom, kAlice)),
         "in  10.99.0.2       COMMAND flags=- size=23 id=0x00000007 kind=response code=3 "
         "priority=-2 command=0x00001234 name=other data=3",
         "{\"direction\": \"in\", \"address\": \"10.99.0.2\", \"type\": \"COMMAND\", \"flags\": "
         "[], "
         "\"size\": 23, \"id\": \"0x00000007\", \"kind\": \"response\", \"code\": 3, \"priority\": "
         "-2, \"command\": \"0x00001234\", \"name\": \"other\", \"data\": 3}"},
        {"command shorter than its fixed part", in, kAlice,
         Bytes(zolt::FrameRaw(zolt::PACKET_COMMAND, capabilityRecord, 6, kAlice)),
         "in  10.99.0.2       COMMAND flags=- size=14 error=shorter-than-a-command", ""},
        {"type unknown here", in, kAlice, Bytes(zolt::FrameRaw(9, capabilityRecord, 2, kAlice)),
         "in  10.99.0.2       TYPE-9  flags=- size=10", ""},
    };
    // The text form is compared for every case, the JSON form only where a case gives one.
    for (const DatagramCase& c : cases) {
        SCOPED_TRACE(c.name);
        const DatagramView view(c.direction, c.host, c.bytes.data(), c.bytes.size());
        EXPECT_EQ(view.Text(), c.text);
        if (!c.json.empty()) {
            EXPECT_EQ(view.Json(), c.json);
        }
    }
}

}  // namespace
