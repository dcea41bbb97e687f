// The shared datagram decoder of the monitors: every type with its fields, and what it says
// of datagrams the engine would not take.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "zolt/capabilities.h"
#include "zolt/command.h"
#include "zolt/commandcodes.h"
#include "zolt/datagram.h"
#include "zolt/datagramfields.h"
#include "zolt/initrecord.h"
#include "zolt/message.h"
#include "zolt/status.h"

namespace {

using Bytes = std::vector<unsigned char>;
using Kind = zolt::DatagramField::Kind;

const zolt::HostId kPeer = 0x0A630002;  // 10.99.0.2

// Copies exactly Size() bytes from Raw(), so the vector's size is the datagram's length.
Bytes BytesOf(std::unique_ptr<zolt::RawPacket> datagram) {
    return Bytes(datagram->Raw(), datagram->Raw() + datagram->Size());
}

// The payload is zero-filled to payloadSize and the name is cut to fit. Passing a payloadSize
// smaller than kInitPayloadSize gives an announcement shorter than the full record, as in the "cut
// short" case.
Bytes Init(const std::string& name, size_t payloadSize = zolt::kInitPayloadSize) {
    Bytes payload(payloadSize, 0);
    std::copy_n(name.begin(), std::min(name.size(), payloadSize), payload.begin());
    return BytesOf(zolt::FrameRaw(zolt::PACKET_INIT, payload.data(), payload.size(), 0));
}

Bytes CommandBytes(zolt::Command::Type type, int id, int code, const std::string& data) {
    zolt::Command command(type, id, code);
    command.SetCommandData(reinterpret_cast<const unsigned char*>(data.data()), data.size());
    return BytesOf(zolt::FramePacket(command, kPeer));
}

// Frames any type number with an arbitrary payload, so types and payloads the engine would reject
// can still be built.
Bytes Raw(int type, const std::string& payload) {
    return BytesOf(zolt::FrameRaw(type, reinterpret_cast<const unsigned char*>(payload.data()),
                                  payload.size(), kPeer));
}

// Overwrites the size field with size stored low byte first. For example, 300 (0x12C) gives 0x2C
// then 0x01, and 0xFFFF gives two 0xFF bytes, which the decoder reports as size -1.
Bytes WithSizeField(Bytes datagram, unsigned size) {
    datagram[zolt::kSizeOffset] = static_cast<unsigned char>(size);
    datagram[zolt::kSizeOffset + 1] = static_cast<unsigned char>(size >> 8);
    return datagram;
}

// "name=value" with the kind as a letter (t text, w word, n number), for readable failures.
std::vector<std::string> Fields(const zolt::DecodedDatagram& decoded) {
    std::vector<std::string> fields;
    for (const zolt::DatagramField& field : decoded.fields) {
        // Every kind other than Text and Word is shown as 'n'.
        const char kind = field.kind == Kind::Text ? 't' : field.kind == Kind::Word ? 'w' : 'n';
        fields.push_back(field.name + "=" + field.value + "/" + kind);
    }
    return fields;
}

// flags is compared only when the bytes cover a whole header. problem is the decoder's problem
// text, and fields lists the expected entries in Fields' format and order.
struct DecodeCase {
    std::string name;
    Bytes bytes;
    std::string type;
    unsigned flags;
    std::string problem;  // empty: well formed
    std::vector<std::string> fields;
};

std::vector<DecodeCase> Cases() {
    // The length is given explicitly so the embedded zero bytes are kept in the string.
    const std::string capabilityRecord("\x01\x00\x01\x00\x00\x00", 6);
    // A response with a command number other than the two named ones, a return code, a negative
    // priority and three data bytes. The case expects it named "other", with code=3, priority=-2
    // and data=3, the data's byte count.
    zolt::Command busy(zolt::Command::Response, 7, 0x1234);
    busy.SetReturnCode(zolt::Command::Busy);
    busy.SetPriority(-2);
    busy.SetCommandData(reinterpret_cast<const unsigned char*>("xyz"), 3);
    Bytes ping = BytesOf(zolt::FrameRaw(zolt::PACKET_PING, nullptr, 0, 0));
    // Two extra flag bits are set on top of those FrameRaw puts in. The case expects the decoder
    // to report the flags byte exactly as it stands.
    ping[zolt::kFlagsOffset] |= zolt::FLAG_CRP | 0x01;
    Bytes noMagic = Raw(zolt::PACKET_MESSAGE, "hi");
    // Only the first byte is overwritten, so the type still decodes as MESSAGE. The case expects
    // the problem "no-magic" and no fields.
    noMagic[0] = 'X';
    // Names longer than kInitNameSize come back cut to it. A status type with no name here reads
    // "unknown" with its number kept. A size field that disagrees with the length is reported as
    // "size-field-says-N" while the fields are still decoded where possible.
    return {
        {"announcement", Init("alice"), "INIT", zolt::FLAG_ALL, "", {"nick=alice/t"}},
        {"name filling its field",
         Init(std::string(40, 'n')),
         "INIT",
         zolt::FLAG_ALL,
         "",
         {"nick=" + std::string(zolt::kInitNameSize, 'n') + "/t"}},
        {"announcement cut short", Init("bo", 2), "INIT", zolt::FLAG_ALL, "", {"nick=bo/t"}},
        {"goodbye",
         BytesOf(zolt::FrameRaw(zolt::PACKET_BYE, nullptr, 0, 0)),
         "BYE",
         zolt::FLAG_ALL,
         "",
         {}},
        {"ping with other flags", ping, "PING", zolt::FLAG_ALL | zolt::FLAG_CRP | 0x01, "", {}},
        {"status",
         BytesOf(zolt::FramePacket(zolt::Status(zolt::Status::Away, "at lunch"), kPeer)),
         "STATUS",
         0,
         "",
         {"status=away/w", "status_type=2/n", "description=at lunch/t"}},
        {"status of a type unknown here",
         Raw(zolt::PACKET_STATUS, "\x09"),
         "STATUS",
         0,
         "",
         {"status=unknown/w", "status_type=9/n", "description=/t"}},
        {"status without its type",
         Raw(zolt::PACKET_STATUS, ""),
         "STATUS",
         0,
         "status-without-its-type",
         {}},
        {"message with a NUL",
         Raw(zolt::PACKET_MESSAGE, std::string("a\0b", 3)),
         "MESSAGE",
         0,
         "",
         {std::string("text=a\0b/t", 10)}},
        {"capability query",
         CommandBytes(zolt::Command::Query, 0x01020304, zolt::kCapabilitiesCommand,
                      capabilityRecord),
         "COMMAND",
         0,
         "",
         {"id=0x01020304/n", "kind=query/w", "code=0/n", "priority=0/n", "command=0x444b0001/n",
          "name=capabilities/w", "version=1/n", "receipts=yes/w"}},
        {"capabilities too short to read",
         CommandBytes(zolt::Command::Response, 1, zolt::kCapabilitiesCommand, "\x01"),
         "COMMAND",
         0,
         "",
         {"id=0x00000001/n", "kind=response/w", "code=0/n", "priority=0/n", "command=0x444b0001/n",
          "name=capabilities/w", "version=0/n", "receipts=no/w"}},
        {"chat line",
         CommandBytes(zolt::Command::Query, static_cast<int>(0xFEDCBA98u), zolt::kChatLineCommand,
                      "yo"),
         "COMMAND",
         0,
         "",
         {"id=0xfedcba98/n", "kind=query/w", "code=0/n", "priority=0/n", "command=0x444b0002/n",
          "name=chat-line/w", "text=yo/t"}},
        {"receipt",
         CommandBytes(zolt::Command::Response, 5, zolt::kChatLineCommand, ""),
         "COMMAND",
         0,
         "",
         {"id=0x00000005/n", "kind=response/w", "code=0/n", "priority=0/n", "command=0x444b0002/n",
          "name=chat-line/w", "data=0/n"}},
        {"another program's command",
         BytesOf(zolt::FramePacket(busy, kPeer)),
         "COMMAND",
         0,
         "",
         {"id=0x00000007/n", "kind=response/w", "code=3/n", "priority=-2/n", "command=0x00001234/n",
          "name=other/w", "data=3/n"}},
        {"command shorter than its fixed part",
         Raw(zolt::PACKET_COMMAND, capabilityRecord),
         "COMMAND",
         0,
         "shorter-than-a-command",
         {}},
        {"type unknown here", Raw(9, "ab"), "TYPE-9", 0, "", {}},
        {"type 255", Raw(255, ""), "TYPE-255", 0, "", {}},
        {"shorter than a header",
         Bytes{'Z', 'O', 'L', 'T', 0, 2, 8},
         "SHORT",
         0,
         "shorter-than-a-header",
         {}},
        {"no magic", noMagic, "MESSAGE", 0, "no-magic", {}},
        {"size field larger than the datagram",
         WithSizeField(Raw(zolt::PACKET_MESSAGE, "hey"), 300),
         "MESSAGE",
         0,
         "size-field-says-300",
         {"text=hey/t"}},
        {"negative size field",
         WithSizeField(Raw(zolt::PACKET_PING, ""), 0xFFFF),
         "PING",
         0,
         "size-field-says--1",
         {}},
        {"size field and short command",
         WithSizeField(Raw(zolt::PACKET_COMMAND, "abc"), 8),
         "COMMAND",
         0,
         "size-field-says-8",
         {}},
    };
}

TEST(DatagramFields, EachTypeAndEachFlawIsDecoded) {
    for (const DecodeCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        // For each case, the type, the decoded size (always the byte count given), the malformed
        // flag (set exactly when a problem is expected), the problem text and the ordered fields
        // are all checked.
        const zolt::DecodedDatagram decoded = zolt::DecodeDatagram(c.bytes.data(), c.bytes.size());
        EXPECT_EQ(decoded.type, c.type);
        EXPECT_EQ(decoded.size, c.bytes.size());
        EXPECT_EQ(decoded.malformed, !c.problem.empty());
        EXPECT_EQ(decoded.problem, c.problem);
        EXPECT_EQ(Fields(decoded), c.fields);
        // A buffer shorter than the header, such as the 7-byte case, has no flags byte to compare.
        if (c.bytes.size() >= zolt::kHeaderSize) {
            EXPECT_EQ(decoded.flags, c.flags);
        }
    }
}

// Whatever length it is given, the decoder reads inside it: each prefix of each case is
// decoded from a buffer of exactly that size (AddressSanitizer or valgrind catch a read past).
TEST(DatagramFields, EveryPrefixIsDecodedWithoutReadingPastIt) {
    for (const DecodeCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        // Lengths run from 0 up to and including the full case. Each prefix gets a fresh heap
        // block of exactly that size, so any read past the end falls outside the allocation.
        for (size_t length = 0; length <= c.bytes.size(); ++length) {
            const std::unique_ptr<unsigned char[]> exact(new unsigned char[length]);
            std::copy_n(c.bytes.begin(), length, exact.get());
            const zolt::DecodedDatagram decoded = zolt::DecodeDatagram(exact.get(), length);
            EXPECT_EQ(decoded.size, length);
            // Only the whole datagram can match its size field.
            if (length < c.bytes.size()) {
                EXPECT_TRUE(decoded.malformed) << length;
            }
        }
    }
}

// Type numbers without a name print as "TYPE-n". Flag bits without a name are gathered into one
// hex entry after the named ones, and 0 gives an empty list. A status type outside the known ones,
// such as 200, reads "unknown".
TEST(DatagramFields, NamesOfTypesFlagsAndStatuses) {
    EXPECT_EQ(zolt::PacketTypeName(zolt::PACKET_INIT), "INIT");
    EXPECT_EQ(zolt::PacketTypeName(zolt::PACKET_COMMAND), "COMMAND");
    EXPECT_EQ(zolt::PacketTypeName(6), "TYPE-6");
    EXPECT_EQ(zolt::PacketFlagNames(0), std::vector<std::string>{});
    EXPECT_EQ(zolt::PacketFlagNames(0xFF), (std::vector<std::string>{"ALL", "CRP", "0x3f"}));
    EXPECT_EQ(zolt::PacketFlagNames(0x02), std::vector<std::string>{"0x02"});
    EXPECT_EQ(zolt::StatusTypeName(zolt::Status::Available), "available");
    EXPECT_EQ(zolt::StatusTypeName(zolt::Status::Busy), "busy");
    EXPECT_EQ(zolt::StatusTypeName(zolt::Status::Unknown), "unknown");
    EXPECT_EQ(zolt::StatusTypeName(static_cast<zolt::Status::Type>(200)), "unknown");
}

}  // namespace
