// Datagram framing, validation and the payload records, byte for byte.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "zolt/command.h"
#include "zolt/datagram.h"
#include "zolt/defs.h"
#include "zolt/message.h"
#include "zolt/rawpacket.h"
#include "zolt/status.h"

namespace {

using Bytes = std::vector<unsigned char>;
using testing::ElementsAreArray;

// Copies the packet's whole datagram, header included, into a vector so matchers can compare it
// element by element.
Bytes BytesOf(const zolt::RawPacket& packet) {
    return Bytes(packet.Raw(), packet.Raw() + packet.Size());
}

// The eight-byte header the framing functions must write: magic ZOLT, a flags byte, a type byte,
// then the total datagram size with the header counted, low byte first; bits above 16 are dropped,
// so 5000 (0x1388) gives 0x88, 0x13.
Bytes Header(unsigned char flags, unsigned char type, unsigned size) {
    return {'Z',
            'O',
            'L',
            'T',
            flags,
            type,
            static_cast<unsigned char>(size & 0xFF),
            static_cast<unsigned char>(size >> 8)};
}

// Appends as many bytes as tail's length says, so embedded NUL bytes are kept.
Bytes Concat(Bytes head, const std::string& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

const zolt::HostId kPeer = (192u << 24) | (168u << 16) | (1u << 8) | 5u;

TEST(Version, IsTheLibraryVersion) {
    // The C entry point and the C++ constant must carry the same version text.
    EXPECT_STREQ(zolt_version(), "0.0.1.0");
    EXPECT_EQ(zolt::Version, "0.0.1.0");
    EXPECT_EQ(zolt::DefaultPort, 8989);  // the port of every dravik and dravik-cli run
    EXPECT_EQ(zolt::PingTime, 60);
    EXPECT_EQ(zolt::PingTimeout, 75);
}

struct HostTextCase {
    zolt::HostId host;
    const char* text;
};

// gtest prints a failing parameter with this, so the case's text shows instead of the struct's raw
// bytes.
std::ostream& operator<<(std::ostream& os, const HostTextCase& c) {
    return os << c.text;
}

class HostIdText : public testing::TestWithParam<HostTextCase> {};

TEST_P(HostIdText, IsDottedDecimal) {
    EXPECT_EQ(zolt::HostIdToString(GetParam().host), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Hosts, HostIdText,
                         testing::Values(HostTextCase{kPeer, "192.168.1.5"},
                                         HostTextCase{0, "255.255.255.255"},
                                         HostTextCase{0x0A000001, "10.0.0.1"},
                                         HostTextCase{0x01020304, "1.2.3.4"},
                                         HostTextCase{0xFFFFFFFE, "255.255.255.254"},
                                         HostTextCase{0x00000001, "0.0.0.1"}));

// Each record framed for a destination, and the exact bytes that must come out.
struct FrameCase {
    const char* name;
    // Called inside the test, so each record is built and framed there; returns the owning packet.
    std::function<std::unique_ptr<zolt::RawPacket>()> frame;
    Bytes expected;
};

std::ostream& operator<<(std::ostream& os, const FrameCase& c) {
    return os << c.name;
}

class Framing : public testing::TestWithParam<FrameCase> {};

// Each framed datagram must also pass the receiver's validation, tying framing to the acceptance
// rules below.
TEST_P(Framing, GivesExactBytes) {
    const auto packet = GetParam().frame();
    EXPECT_THAT(BytesOf(*packet), ElementsAreArray(GetParam().expected));
    EXPECT_TRUE(zolt::IsValidDatagram(packet->Raw(), packet->Size()));
}

// The 12-byte command record: ID 0x12A as four little-endian bytes, byte 4 packing priority and
// flags, three zero bytes, then command number 7 as four little-endian bytes.
Bytes CommandBytes(unsigned char byte4) {
    return {0x2A, 0x01, 0x00, 0x00, byte4, 0, 0, 0, 0x07, 0, 0, 0};
}

// Sizes count the header: the away status is 8 + 1 type byte + 5 for "lunch" = 14, the command 8 +
// 12 + 2 data bytes = 22. Host 0 sets flag byte 0x80, kPeer leaves 0x00; types are bye 1, ping 2,
// status 3, message 4, command 5. The last lambda names each test after its name field, so names
// must stay valid identifiers.
INSTANTIATE_TEST_SUITE_P(
    Records, Framing,
    testing::Values(
        FrameCase{"StatusAwayLunchBroadcast",
                  [] { return zolt::FramePacket(zolt::Status(zolt::Status::Away, "lunch"), 0); },
                  Concat(Concat(Header(0x80, 0x03, 14), std::string(1, '\x02')), "lunch")},
        FrameCase{
            "StatusAwayLunchUnicast",
            [] { return zolt::FramePacket(zolt::Status(zolt::Status::Away, "lunch"), kPeer); },
            Concat(Concat(Header(0x00, 0x03, 14), std::string(1, '\x02')), "lunch")},
        FrameCase{"StatusEmptyDescription",
                  [] { return zolt::FramePacket(zolt::Status(zolt::Status::Busy, ""), 0); },
                  Concat(Header(0x80, 0x03, 9), std::string(1, '\x03'))},
        FrameCase{"PingBroadcast", [] { return zolt::FrameRaw(zolt::PACKET_PING, nullptr, 0, 0); },
                  Header(0x80, 0x02, 8)},
        FrameCase{"PingUnicast",
                  [] { return zolt::FrameRaw(zolt::PACKET_PING, nullptr, 0, kPeer); },
                  Header(0x00, 0x02, 8)},
        FrameCase{"ByeBroadcast", [] { return zolt::FrameRaw(zolt::PACKET_BYE, nullptr, 0, 0); },
                  Header(0x80, 0x01, 8)},
        FrameCase{"MessageEmpty", [] { return zolt::FramePacket(zolt::Message(""), kPeer); },
                  Header(0x00, 0x04, 8)},
        FrameCase{"MessageWithNul",
                  [] { return zolt::FramePacket(zolt::Message(std::string("a\0b", 3)), kPeer); },
                  Concat(Header(0x00, 0x04, 11), std::string("a\0b", 3))},
        FrameCase{"CommandResponseNotSupported",
                  [] {
                      zolt::Command command;
                      command.SetID(0x12A);
                      command.SetType(zolt::Command::Response);
                      command.SetReturnCode(zolt::Command::NotSupported);
                      command.SetPriority(3);
                      command.SetCommand(7);
                      const unsigned char data[] = {0xAB, 0xCD};
                      command.SetCommandData(data, sizeof data);
                      return zolt::FramePacket(command, kPeer);
                  },
                  [] {
                      // Byte 4 is 0x3D: priority 3 in the high four bits, Response and
                      // NotSupported in the low four.
                      Bytes expected = Header(0x00, 0x05, 22);
                      const Bytes payload = CommandBytes(0x3D);
                      expected.insert(expected.end(), payload.begin(), payload.end());
                      expected.push_back(0xAB);
                      expected.push_back(0xCD);
                      return expected;
                  }()},
        FrameCase{"RawTypeNine",
                  [] {
                      const unsigned char data[] = {1, 2, 3};
                      // FrameRaw takes a type with no record class, here 9, and copies the given
                      // bytes after the header.
                      return zolt::FrameRaw(9, data, sizeof data, 0);
                  },
                  Bytes{'Z', 'O', 'L', 'T', 0x80, 0x09, 11, 0, 1, 2, 3}}),
    [](const testing::TestParamInfo<FrameCase>& info) { return std::string(info.param.name); });

TEST(Framing, SizeFieldIsLittleEndian) {
    // 4088 body bytes + 8 header bytes = 4096 = 0x1000, so byte 6 holds 0x00 and byte 7 holds
    // 0x10; a big-endian field would show them the other way round.
    const auto packet = zolt::FramePacket(zolt::Message(std::string(4088, 'x')), 0);
    ASSERT_EQ(packet->Size(), 4096u);
    EXPECT_EQ(packet->Raw()[6], 0x00);
    EXPECT_EQ(packet->Raw()[7], 0x10);
    EXPECT_TRUE(zolt::IsValidDatagram(packet->Raw(), packet->Size()));
}

// Validation of whole datagrams: each case is a datagram and whether a receiver accepts it.
struct ValidityCase {
    const char* name;
    Bytes datagram;
    bool valid;
};

std::ostream& operator<<(std::ostream& os, const ValidityCase& c) {
    return os << c.name;
}

class Validity : public testing::TestWithParam<ValidityCase> {};

TEST_P(Validity, FollowsTheAcceptanceRules) {
    const Bytes& datagram = GetParam().datagram;
    EXPECT_EQ(zolt::IsValidDatagram(datagram.data(), datagram.size()), GetParam().valid);
}

// Overwrites only the size field and keeps the body, so the field can disagree with the datagram's
// real length.
Bytes WithSizeField(Bytes datagram, unsigned size) {
    datagram[6] = static_cast<unsigned char>(size & 0xFF);
    datagram[7] = static_cast<unsigned char>(size >> 8);
    return datagram;
}

// Pads with 'p' up to total bytes, or truncates when head is longer; NegativeSizeField keeps
// exactly the 8 header bytes.
Bytes Padded(Bytes head, size_t total) {
    head.resize(total, 'p');
    return head;
}

// Together the cases accept a datagram of at least eight bytes that starts with ZOLT and whose
// size field equals its length, whatever its flags and type bytes. They reject any mismatch:
// NegativeSizeField carries 0x8008, whose low byte alone matches the length of 8, and the last
// case claims 5000 for 4096 bytes.
INSTANTIATE_TEST_SUITE_P(
    Datagrams, Validity,
    testing::Values(
        ValidityCase{"BareHeader", Header(0x80, 2, 8), true},
        ValidityCase{"SizeOneMore", WithSizeField(Concat(Header(0, 4, 10), "hi"), 11), false},
        ValidityCase{"SizeOneLess", WithSizeField(Concat(Header(0, 4, 10), "hi"), 9), false},
        ValidityCase{"SevenBytes", Bytes{'Z', 'O', 'L', 'T', 0, 2, 7}, false},
        ValidityCase{"Empty", Bytes{}, false},
        ValidityCase{"WrongMagic", Bytes{'Z', 'O', 'L', 'S', 0x80, 2, 8, 0}, false},
        ValidityCase{"MagicReversed", Bytes{'T', 'L', 'O', 'Z', 0x80, 2, 8, 0}, false},
        ValidityCase{"UnknownTypeAndFlags", Bytes{'Z', 'O', 'L', 'T', 0x7F, 0xFF, 8, 0}, true},
        ValidityCase{"Largest", Padded(Header(0, 4, 4096), 4096), true},
        ValidityCase{"NegativeSizeField", Padded(Header(0, 4, 0x8008), 8), false},
        ValidityCase{"SizeFieldOfTheLongerDatagram", Padded(Header(0, 4, 5000), 4096), false}),
    [](const testing::TestParamInfo<ValidityCase>& info) { return std::string(info.param.name); });

// Status payloads: raw bytes in, type and description out.
struct StatusCase {
    const char* name;
    std::string payload;
    int type;
    std::string description;
};

std::ostream& operator<<(std::ostream& os, const StatusCase& c) {
    return os << c.name;
}

class StatusParse : public testing::TestWithParam<StatusCase> {};

TEST_P(StatusParse, ReadsTypeAndDescription) {
    const StatusCase& c = GetParam();
    // Parsed straight from the payload: the first byte is the type, and the rest, NULs included,
    // is the description.
    const zolt::Status status(c.payload.data(), c.payload.size());
    EXPECT_EQ(static_cast<int>(status.GetType()), c.type);
    EXPECT_EQ(status.GetDescription(), c.description);
}

// The type byte is read unsigned (0xFF gives 255) and kept even when it names no Status value, as
// 7 shows; an empty payload gives type 0 and no description.
INSTANTIATE_TEST_SUITE_P(
    Payloads, StatusParse,
    testing::Values(StatusCase{"AwayLunch", std::string("\x02lunch"), 2, "lunch"},
                    StatusCase{"TypeOnly", std::string(1, '\x01'), 1, ""},
                    StatusCase{"TypeSevenKept", std::string("\x07x"), 7, "x"},
                    StatusCase{"TypeByteUnsigned", std::string("\xFF"), 255, ""},
                    StatusCase{"NulInDescription",
                               std::string("\x03"
                                           "a\0b",
                                           4),
                               3, std::string("a\0b", 3)},
                    StatusCase{"Empty", std::string(), 0, ""}),
    [](const testing::TestParamInfo<StatusCase>& info) { return std::string(info.param.name); });

TEST(StatusRecord, RoundTripsThroughItsPayload) {
    for (const auto type :
         {zolt::Status::Unknown, zolt::Status::Available, zolt::Status::Away, zolt::Status::Busy}) {
        // Non-ASCII bytes in the description check that it travels byte for byte both ways.
        const zolt::Status original(type, "out \xC3\xA9 back");
        // size() is the payload length, one type byte plus the description; data() writes that
        // many bytes into the buffer.
        std::vector<unsigned char> payload(original.size());
        original.data(payload.data());
        const zolt::Status parsed(payload.data(), payload.size());
        EXPECT_EQ(parsed.GetType(), type);
        EXPECT_EQ(parsed.GetDescription(), original.GetDescription());
        EXPECT_EQ(parsed.type(), zolt::PACKET_STATUS);
    }
    // A default Status is Unknown with no description, so its payload is the type byte alone.
    const zolt::Status empty;
    EXPECT_EQ(empty.GetType(), zolt::Status::Unknown);
    EXPECT_EQ(empty.GetDescription(), "");
    EXPECT_EQ(empty.size(), 1u);
}

TEST(MessageRecord, TakesEveryPayloadByte) {
    for (const std::string& body :
         {std::string(), std::string("hello"), std::string("\0\0", 2), std::string(4088, 'm')}) {
        // The body is the whole payload, with no terminator or length prefix, so NULs and a
        // 4088-byte body (4096 bytes once the header is added) come back intact.
        const zolt::Message parsed(body.data(), body.size());
        EXPECT_EQ(parsed.GetBody(), body);
        EXPECT_EQ(parsed.size(), body.size());
        EXPECT_EQ(parsed.type(), zolt::PACKET_MESSAGE);
    }
}

TEST(CommandRecord, ResponseNotSupportedIsFourteenBytesAndParsesBack) {
    zolt::Command command;
    command.SetType(zolt::Command::Response);
    command.SetReturnCode(zolt::Command::NotSupported);
    command.SetPriority(3);
    command.SetCommand(7);
    const unsigned char data[] = {0x10, 0x20};
    command.SetCommandData(data, sizeof data);
    // 12 fixed bytes plus the two data bytes.
    ASSERT_EQ(command.size(), 14u);
    Bytes payload(command.size());
    command.data(payload.data());
    // High nibble 3 for the priority, low nibble for Response and NotSupported; bytes 5 to 7 stay
    // zero.
    EXPECT_EQ(payload[4], 0x3D);
    EXPECT_EQ(payload[5], 0);
    EXPECT_EQ(payload[6], 0);
    EXPECT_EQ(payload[7], 0);

    const zolt::Command parsed(payload.data(), payload.size());
    EXPECT_EQ(parsed.GetType(), zolt::Command::Response);
    EXPECT_EQ(parsed.GetReturnCode(), zolt::Command::NotSupported);
    EXPECT_EQ(parsed.GetPriority(), 3);
    EXPECT_EQ(parsed.GetCommand(), 7);
    ASSERT_EQ(parsed.GetCommandDataSize(), 2u);
    EXPECT_EQ(parsed.GetCommandData()[0], 0x10);
    EXPECT_EQ(parsed.GetCommandData()[1], 0x20);
    EXPECT_EQ(parsed.type(), zolt::PACKET_COMMAND);
}

TEST(CommandRecord, LittleEndianIdAndCommand) {
    // The ID bytes read little-endian give 0x12345678; the command field FF FF FF FF reads back
    // -1, so it is signed; a zero byte 4 decodes as Query with Ok.
    const Bytes payload = {0x78, 0x56, 0x34, 0x12, 0x00, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
    const zolt::Command parsed(payload.data(), payload.size());
    EXPECT_EQ(parsed.GetID(), 0x12345678);
    EXPECT_EQ(parsed.GetCommand(), -1);
    EXPECT_EQ(parsed.GetType(), zolt::Command::Query);
    EXPECT_EQ(parsed.GetReturnCode(), zolt::Command::Ok);
    EXPECT_EQ(parsed.GetCommandDataSize(), 0u);
    // With nothing after the 12 fixed bytes, the data pointer is null rather than an empty buffer.
    EXPECT_EQ(parsed.GetCommandData(), nullptr);

    zolt::Command framed;
    // -2 is written as its two's-complement bytes, low byte first.
    framed.SetID(-2);
    Bytes out(framed.size());
    framed.data(out.data());
    EXPECT_THAT(out, ElementsAreArray(Bytes{0xFE, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0}));
}

// Every priority a char can carry: only its low four bits travel, read back signed.
TEST(CommandRecord, PriorityTravelsAsSignedFourBits) {
    // From -8 to 15 the high nibble of byte 4 keeps priority & 0xF, and parsing sign-extends those
    // four bits: 15 reads back -1, 9 reads back -7, and -8 stays -8.
    for (int priority = -8; priority <= 15; ++priority) {
        zolt::Command command;
        command.SetPriority(static_cast<char>(priority));
        Bytes payload(command.size());
        command.data(payload.data());
        EXPECT_EQ(payload[4] >> 4, priority & 0xF) << priority;
        const zolt::Command parsed(payload.data(), payload.size());
        const int expected = (priority & 0xF) >= 8 ? (priority & 0xF) - 16 : (priority & 0xF);
        EXPECT_EQ(parsed.GetPriority(), expected) << priority;
    }
}

// Return codes use three bits: 7, which has no name, still travels.
TEST(CommandRecord, EveryReturnCodeAndTypeRoundTrips) {
    for (int code = 0; code <= 7; ++code) {
        for (const auto type : {zolt::Command::Query, zolt::Command::Response}) {
            zolt::Command command;
            command.SetType(type);
            command.SetReturnCode(static_cast<zolt::Command::ReturnCode>(code));
            // Priority -1 sets every bit of the high nibble, showing the type and return code
            // survive next to it.
            command.SetPriority(-1);
            Bytes payload(command.size());
            command.data(payload.data());
            const zolt::Command parsed(payload.data(), payload.size());
            EXPECT_EQ(parsed.GetType(), type);
            EXPECT_EQ(static_cast<int>(parsed.GetReturnCode()), code);
            EXPECT_EQ(parsed.GetPriority(), -1);
        }
    }
}

TEST(CommandRecord, CopiesOwnTheirData) {
    zolt::Command original;
    const unsigned char data[] = {1, 2, 3};
    original.SetCommandData(data, sizeof data);
    // The copy holds its own buffer: changing the original's data afterwards leaves the copy's
    // first byte at 1 and the two pointers apart.
    zolt::Command copy(original);
    const unsigned char other[] = {9, 9, 9};
    original.SetCommandData(other, sizeof other);
    ASSERT_EQ(copy.GetCommandDataSize(), 3u);
    EXPECT_EQ(copy.GetCommandData()[0], 1);
    EXPECT_NE(copy.GetCommandData(), original.GetCommandData());

    // A null pointer with length 0 clears the data, and size() falls back to the 12 fixed bytes.
    original.SetCommandData(nullptr, 0);
    EXPECT_EQ(original.GetCommandDataSize(), 0u);
    EXPECT_EQ(original.size(), 12u);
}

TEST(RawPacketBuffer, OwnsZeroedBytesOrWrapsForeignOnes) {
    // An owned buffer of the given length, all zeros; Data() points just past the 8-byte header.
    zolt::RawPacket owned(16);
    ASSERT_NE(owned.Raw(), nullptr);
    EXPECT_EQ(owned.Size(), 16u);
    EXPECT_THAT(Bytes(owned.Raw(), owned.Raw() + 16), testing::Each(0));
    EXPECT_EQ(static_cast<const unsigned char*>(owned.Data()), owned.Raw() + 8);

    // A length of 0 allocates nothing and leaves Raw() null.
    const zolt::RawPacket none(static_cast<size_t>(0));
    EXPECT_EQ(none.Raw(), nullptr);
    EXPECT_EQ(none.Size(), 0u);

    unsigned char foreign[8] = {'Z', 'O', 'L', 'T', 0x80, 2, 8, 0};
    {
        // The wrapper points at the caller's bytes without copying them and reports size 0, yet
        // Header() still reads the type byte from them.
        const zolt::RawPacket wrapped(static_cast<const unsigned char*>(foreign));
        EXPECT_EQ(wrapped.Raw(), foreign);
        EXPECT_EQ(wrapped.Size(), 0u);
        EXPECT_EQ(wrapped.Header()->type, 2);
    }
    EXPECT_EQ(foreign[0], 'Z');  // still ours after the wrapper is gone
}

}  // namespace
