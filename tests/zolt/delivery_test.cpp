// Chat lines with receipts: how lines are cut into parts, what goes on the wire to peers that
// take receipts and to those that do not, the retry schedule, duplicates, and every way a
// part ends up reported. The engine runs without a wire (TestClient::CaptureTransmits) and
// with a clock the test moves, so nothing leaves this host.
#include <errno.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "manualclock.h"
#include "recorder.h"
#include "retryqueue.h"
#include "seenlines.h"
#include "splitline.h"
#include "testclient.h"
#include "testdatagrams.h"
#include "zolt/capabilities.h"
#include "zolt/command.h"
#include "zolt/commandcodes.h"
#include "zolt/datagram.h"

namespace {

using namespace testdatagrams;
using testing::ElementsAre;
using testing::IsEmpty;

// ---- Cutting lines into parts ----

struct SplitCase {
    // Test name; the printer below and the instantiation's name generator both use it, so names
    // must be unique and valid test identifiers.
    const char* name;
    std::string line;
    // Byte limit of each part handed to SplitLine; the cases use kMessage, kRecord or a tiny 4 so
    // that invalid bytes sit right at a cut.
    size_t maxBytes;
    std::vector<std::string> parts;
};

// Lets gtest print a failing case by its name instead of dumping the long line.
std::ostream& operator<<(std::ostream& os, const SplitCase& c) {
    return os << c.name;
}

// Builds long lines from a unit; Repeat(kTwo, 3) gives six bytes, three characters.
std::string Repeat(const std::string& text, size_t times) {
    std::string out;
    for (size_t i = 0; i < times; ++i) {
        out += text;
    }
    return out;
}

// Limits the cases cut against: plain messages use kMessage, the tracked records use kRecord.
const size_t kMessage = zolt::Client::MaxMessagePart;  // 4,088
const size_t kRecord = zolt::Client::MaxRecordPart;    // 4,076
const std::string kA(1, 'a');
const std::string kTwo = "\xC5\xBC";           // ż
const std::string kThree = "\xE2\x82\xAC";     // €
const std::string kFour = "\xF0\x9F\x98\x80";  // 😀

class Split : public testing::TestWithParam<SplitCase> {};

// Beyond matching the expected parts exactly, each part must fit the limit and the parts joined
// must give back the line, so no byte is lost, added or reordered at a cut.
TEST_P(Split, CutsAtCharacterBoundariesIntoTheLongestParts) {
    const SplitCase& c = GetParam();
    const std::vector<std::string> parts = zolt::SplitLine(c.line, c.maxBytes);
    EXPECT_EQ(parts, c.parts);
    std::string joined;
    for (const std::string& part : parts) {
        EXPECT_LE(part.size(), c.maxBytes);
        joined += part;
    }
    EXPECT_EQ(joined, c.line);
}

// Worked sizes for the last two cases: 4,076 / 2 gives 2,038 two-byte characters per part, and
// 10,000 - 4 × 2,038 leaves 1,848; 4,088 / 3 rounds down to 1,362 three-byte characters (4,086
// bytes), and 10,000 - 7 × 1,362 leaves 466. The empty line yields one empty part, not none.
INSTANTIATE_TEST_SUITE_P(
    Lines, Split,
    testing::Values(
        SplitCase{"Empty", "", kMessage, {""}},
        SplitCase{"AsciiExactlyAtTheLimit", Repeat(kA, kMessage), kMessage, {Repeat(kA, kMessage)}},
        SplitCase{"AsciiOneOver", Repeat(kA, kMessage + 1), kMessage, {Repeat(kA, kMessage), kA}},
        SplitCase{"TwoBytesStraddlingTheCut",
                  Repeat(kA, kMessage - 1) + kTwo + "b",
                  kMessage,
                  {Repeat(kA, kMessage - 1), kTwo + "b"}},
        SplitCase{"ThreeBytesStraddlingTheCut",
                  Repeat(kA, kMessage - 2) + kThree,
                  kMessage,
                  {Repeat(kA, kMessage - 2), kThree}},
        SplitCase{"FourBytesEndingAtTheLimit",
                  Repeat(kA, kMessage - 4) + kFour + "z",
                  kMessage,
                  {Repeat(kA, kMessage - 4) + kFour, "z"}},
        SplitCase{"FourBytesStraddlingTheRecordCut",
                  Repeat(kA, kRecord - 1) + kFour,
                  kRecord,
                  {Repeat(kA, kRecord - 1), kFour}},
        // A lead byte without its continuation is a character of its own and may end a part.
        SplitCase{"LoneLeadByteAtTheCut",
                  Repeat(kA, kMessage - 1) + "\xC3(",
                  kMessage,
                  {Repeat(kA, kMessage - 1) + "\xC3", "("}},
        SplitCase{"StrayContinuationBytes", "ab\x80\x80\x80", 4, {"ab\x80\x80", "\x80"}},
        SplitCase{"SequenceCutOffAtTheEnd", "abc\xE2\x82", 4, {"abc\xE2", "\x82"}},
        SplitCase{"OverlongTwoBytes", "abc\xC0\xAF", 4, {"abc\xC0", "\xAF"}},
        SplitCase{"EncodedSurrogate", "ab\xED\xA0\x80", 4, {"ab\xED\xA0", "\x80"}},
        SplitCase{"BeyondTheLastCodePoint", "a\xF4\x90\x80\x80", 4, {"a\xF4\x90\x80", "\x80"}},
        SplitCase{
            "HighestCodePointIsACharacter", "a\xF4\x8F\xBF\xBF", 4, {"a", "\xF4\x8F\xBF\xBF"}},
        SplitCase{"BytesThatLeadNothing", "\xF5\xFF\xFE" + kTwo, 4, {"\xF5\xFF\xFE", kTwo}},
        SplitCase{"TenThousandTwoByteCharacters",
                  Repeat(kTwo, 10000),
                  kRecord,
                  {Repeat(kTwo, 2038), Repeat(kTwo, 2038), Repeat(kTwo, 2038), Repeat(kTwo, 2038),
                   Repeat(kTwo, 1848)}},
        SplitCase{"TenThousandThreeByteCharacters",
                  Repeat(kThree, 10000),
                  kMessage,
                  {Repeat(kThree, 1362), Repeat(kThree, 1362), Repeat(kThree, 1362),
                   Repeat(kThree, 1362), Repeat(kThree, 1362), Repeat(kThree, 1362),
                   Repeat(kThree, 1362), Repeat(kThree, 466)}}),
    [](const testing::TestParamInfo<SplitCase>& info) { return std::string(info.param.name); });

// ---- The engine ----

zolt::Command MakeCommand(zolt::Command::Type type, uint32_t id, int code,
                          const std::string& data) {
    // Wraps raw text as command data so tests can hand the engine records it would get from a
    // peer; the id passes through an int cast because Command takes one.
    zolt::Command command(type, static_cast<int>(id), code);
    command.SetCommandData(reinterpret_cast<const unsigned char*>(data.data()), data.size());
    return command;
}

// The record this engine encodes for itself, kSize bytes; peers that answer with it count as
// taking receipts.
std::string OwnRecord() {
    unsigned char record[zolt::Capabilities::kSize];
    zolt::Capabilities::Own().Encode(record);
    return std::string(reinterpret_cast<const char*>(record), sizeof record);
}

// Reads the packet type first so messages, pings and other datagrams are never parsed as commands;
// only then is the part after the header decoded and matched on code and type.
bool IsCommand(const TestClient::Transmitted& sent, int code, zolt::Command::Type type) {
    if (zolt::PacketTypeOf(sent.bytes.data()) != zolt::PACKET_COMMAND) {
        return false;
    }
    const zolt::Command command(sent.bytes.data() + zolt::kHeaderSize,
                                sent.bytes.size() - zolt::kHeaderSize);
    return command.GetCommand() == code && command.GetType() == type;
}

// Decodes a transmit already known to be a command; callers check with IsCommand first.
zolt::Command CommandOf(const TestClient::Transmitted& sent) {
    return zolt::Command(sent.bytes.data() + zolt::kHeaderSize,
                         sent.bytes.size() - zolt::kHeaderSize);
}

class Delivery : public testing::Test {
protected:
    // m_clock is declared before m_engine, so it exists before the engine is handed it. The
    // start-up steps run once here, and their transmits and events are cleared, so each test sees
    // only what its own steps cause.
    Delivery() : m_clock(kStart), m_engine("me", zolt::Status(), kPort) {
        m_engine.SetClock(m_clock);
        m_engine.CaptureTransmits();
        m_events.Attach(m_engine);
        m_engine.refreshInterfaces();
        m_engine.processPing();  // the first keep-alive step pings at once
        m_engine.ClearTransmits();
        m_events.Clear();
    }

    // Every datagram appears to come from the engine's own port on the given host.
    void Feed(zolt::HostId from, const Bytes& datagram) {
        m_engine.handleRecvData(SockAddr(from, kPort), datagram.data(), datagram.size());
    }

    // Lists host (its answer to our announcement) and answers our capability query.
    void ListCapable(zolt::HostId host) {
        // Init with To::One stands for the peer's answer to our announcement, which makes the
        // engine list it and ask what it can do.
        Feed(host, Init("peer", To::One));
        // The query's id is needed so the answer below matches it; any other id would not be taken
        // as the answer.
        const uint32_t query = LastQueryTo(host);
        ASSERT_NE(query, 0u) << "no capability query to a newly listed peer";
        Feed(host, Framed(MakeCommand(zolt::Command::Response, query, zolt::kCapabilitiesCommand,
                                      OwnRecord())));
        ASSERT_TRUE(m_engine.hostList().at(host).Capable);
        m_engine.ClearTransmits();
        m_events.Clear();
    }

    // Keeps the id of the last matching query among the transmits since the last clear; 0 stands
    // for none.
    uint32_t LastQueryTo(zolt::HostId host) const {
        uint32_t id = 0;
        for (const auto& sent : m_engine.Transmits()) {
            if (sent.address == host &&
                IsCommand(sent, zolt::kCapabilitiesCommand, zolt::Command::Query)) {
                id = static_cast<uint32_t>(CommandOf(sent).GetID());
            }
        }
        return id;
    }

    // The transmits of a kind, as their commands.
    std::vector<zolt::Command> Sent(int code, zolt::Command::Type type) const {
        std::vector<zolt::Command> found;
        for (const auto& sent : m_engine.Transmits()) {
            if (IsCommand(sent, code, type)) {
                found.push_back(CommandOf(sent));
            }
        }
        return found;
    }

    // Chat records go out as queries with the chat-line code; the receipts that come back are
    // responses.
    size_t ChatRecordsSent() const {
        return Sent(zolt::kChatLineCommand, zolt::Command::Query).size();
    }

    // The body is everything after the fixed header, so it can be compared with the parts' text
    // directly.
    std::vector<std::string> MessagesSent() const {
        std::vector<std::string> bodies;
        for (const auto& sent : m_engine.Transmits()) {
            if (zolt::PacketTypeOf(sent.bytes.data()) == zolt::PACKET_MESSAGE) {
                bodies.emplace_back(sent.bytes.begin() + zolt::kHeaderSize, sent.bytes.end());
            }
        }
        return bodies;
    }

    // A receipt is an empty response that carries the part's id and the chat-line code.
    void Receipt(zolt::HostId from, zolt::LineId id) {
        Feed(from, Framed(MakeCommand(zolt::Command::Response, id, zolt::kChatLineCommand, "")));
    }

    // Moves the clock to ms after the start and runs the retry step.
    void RetriesAt(long long ms) {
        m_clock.Set(kStart);
        m_clock.AdvanceMilliseconds(ms);
        m_engine.processRetries();
    }

    std::string Line(const char* what, zolt::HostId host, zolt::LineId id) const {
        return std::string(what) + " " + Ip(host) + " " + std::to_string(id);
    }

    ManualClock m_clock;
    TestClient m_engine;
    Recorder m_events;
};

// Init without a capability answer leaves the peer not capable, so its lines go as plain messages.
TEST_F(Delivery, APeerThatNeverAnsweredGetsPlainMessagesWithoutRetries) {
    Feed(kPeerA, Init("plain", To::One));
    // kMessage + 4 bytes: one full part of 4,088 and a second of "tail".
    const std::string line = Repeat(kA, kMessage) + "tail";
    const auto parts = m_engine.sendLine(line, kPeerA);
    ASSERT_EQ(parts.size(), 2u);
    for (const auto& part : parts) {
        EXPECT_FALSE(part.tracked);
        EXPECT_TRUE(part.sent);
        EXPECT_NE(part.id, 0u);
    }
    EXPECT_NE(parts[0].id, parts[1].id);
    EXPECT_EQ(parts[0].body, Repeat(kA, kMessage));
    EXPECT_EQ(parts[1].body, "tail");
    EXPECT_THAT(MessagesSent(), ElementsAre(Repeat(kA, kMessage), "tail"));

    // Steps past the 8 s point where tracked parts give up, to show plain parts are never queued
    // for retries at all.
    for (long long ms = 0; ms <= 9000; ms += 250) {
        RetriesAt(ms);
    }
    EXPECT_EQ(MessagesSent().size(), 2u) << "a plain message was sent again";
    EXPECT_EQ(ChatRecordsSent(), 0u);
    EXPECT_THAT(m_events.LinesStartingWith("Delivered"), IsEmpty());
    EXPECT_THAT(m_events.LinesStartingWith("NotDelivered"), IsEmpty());
    // The unanswered question what it can do was asked on the line schedule, then dropped.
    EXPECT_EQ(Sent(zolt::kCapabilitiesCommand, zolt::Command::Query).size(), 4u);
}

TEST_F(Delivery, LinesToAllAreNeverTracked) {
    ListCapable(kPeerA);
    // Host 0 addresses everyone; even with a capable peer listed, the line goes as a plain
    // message.
    const auto parts = m_engine.sendLine("everyone", 0);
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_FALSE(parts[0].tracked);
    EXPECT_THAT(MessagesSent(), testing::Each(std::string("everyone")));
    EXPECT_EQ(ChatRecordsSent(), 0u);
}

// The records' exact bytes, as docs/protocol.md gives them.
TEST_F(Delivery, WireLayoutOfTheRecords) {
    Feed(kPeerA, Init("peer", To::One));
    // INIT with To::One is not answered with an announcement of our own, so the capability query
    // is the only transmit.
    ASSERT_EQ(m_engine.Transmits().size(), 1u);
    const uint32_t query = LastQueryTo(kPeerA);
    // Ids go on the wire little-endian: 0x01020304 becomes 04 03 02 01.
    auto le = [](uint32_t v) {
        return Bytes{static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                     static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
    };
    // Eight header bytes; the seventh holds the payload size plus eight, in one byte, which fits
    // only the short payloads used here.
    auto datagram = [&](const Bytes& payload) {
        Bytes bytes{'Z', 'O', 'L', 'T', 0x00, 0x05, static_cast<unsigned char>(payload.size() + 8),
                    0x00};
        // Room made first: GCC 12 at -O3 sees the growing insert into an 8-byte vector as
        // a memcpy out of bounds (-Warray-bounds, a false positive).
        bytes.reserve(bytes.size() + payload.size());
        bytes.insert(bytes.end(), payload.begin(), payload.end());
        return bytes;
    };
    // Payload layout: four id bytes, four flag bytes whose first holds the bits, the code bytes,
    // then the data.
    auto payload = [&](uint32_t id, unsigned char bits, const Bytes& code, const Bytes& data) {
        Bytes bytes = le(id);
        const Bytes flags{bits, 0, 0, 0};
        bytes.insert(bytes.end(), flags.begin(), flags.end());
        bytes.insert(bytes.end(), code.begin(), code.end());
        bytes.insert(bytes.end(), data.begin(), data.end());
        return bytes;
    };
    const Bytes capabilities = {0x01, 0x00, 0x4B, 0x44};
    const Bytes chatLine = {0x02, 0x00, 0x4B, 0x44};
    const Bytes record = {0x01, 0x00, 0x01, 0x00, 0x00, 0x00};  // version 1, bit 0
    EXPECT_EQ(m_engine.Transmits()[0].bytes, datagram(payload(query, 0x00, capabilities, record)));

    m_engine.ClearTransmits();
    // An unlisted peer's query with no record still gets our record back, with the first flag byte
    // set to 0x01 as in every answer the engine makes; its own queries carry 0x00.
    Feed(kPeerB, datagram(payload(0x01020304, 0x00, capabilities, {})));
    ASSERT_FALSE(m_engine.Transmits().empty());
    EXPECT_EQ(m_engine.Transmits().front().bytes,
              datagram(payload(0x01020304, 0x01, capabilities, record)));

    Feed(kPeerA, datagram(payload(query, 0x01, capabilities, record)));
    ASSERT_TRUE(m_engine.hostList().at(kPeerA).Capable);
    m_engine.ClearTransmits();
    // A one-part line to a capable peer goes as a single chat record whose id is the part's id.
    const auto parts = m_engine.sendLine("hi", kPeerA);
    ASSERT_EQ(parts.size(), 1u);
    ASSERT_EQ(m_engine.Transmits().size(), 1u);
    EXPECT_EQ(m_engine.Transmits()[0].bytes,
              datagram(payload(parts[0].id, 0x00, chatLine, {'h', 'i'})));

    m_engine.ClearTransmits();
    // An incoming chat line is both shown as a message and answered with an empty receipt under
    // the same id.
    Feed(kPeerB, datagram(payload(0xFEDCBA98, 0x00, chatLine, {'y', 'o'})));
    ASSERT_FALSE(m_engine.Transmits().empty());
    EXPECT_EQ(m_engine.Transmits().front().bytes,
              datagram(payload(0xFEDCBA98, 0x01, chatLine, {})));
    EXPECT_EQ(m_events.Count("Message 203.0.113.9 yo"), 1u);
}

TEST_F(Delivery, AReceiptReportsThePartDeliveredOnce) {
    ListCapable(kPeerA);
    const auto parts = m_engine.sendLine("hello", kPeerA);
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_TRUE(parts[0].tracked);
    EXPECT_TRUE(parts[0].sent);
    EXPECT_EQ(parts[0].body, "hello");
    // A tracked part goes only as a chat record, never also as a plain message.
    EXPECT_THAT(MessagesSent(), IsEmpty());
    const auto records = Sent(zolt::kChatLineCommand, zolt::Command::Query);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(static_cast<zolt::LineId>(records[0].GetID()), parts[0].id);

    Receipt(kPeerB, parts[0].id);  // from someone else: not its receipt
    // A capability answer that names the part's id is not its receipt either.
    Feed(kPeerA, Framed(MakeCommand(zolt::Command::Response, parts[0].id,
                                    zolt::kCapabilitiesCommand, OwnRecord())));
    EXPECT_THAT(m_events.LinesStartingWith("Delivered"), IsEmpty());
    // A receipt counts only from the part's peer, as a chat-line response with the part's id; the
    // duplicate after it must not add a second Delivered.
    Receipt(kPeerA, parts[0].id);
    Receipt(kPeerA, parts[0].id);  // a late copy
    EXPECT_THAT(m_events.LinesStartingWith("Delivered"),
                ElementsAre(Line("Delivered", kPeerA, parts[0].id)));
    // After the receipt the part is out of the retry queue, so no later step resends it or reports
    // it lost.
    for (long long ms = 0; ms <= 9000; ms += 500) {
        RetriesAt(ms);
    }
    EXPECT_EQ(ChatRecordsSent(), 1u) << "sent again after its receipt";
    EXPECT_THAT(m_events.LinesStartingWith("NotDelivered"), IsEmpty());
}

// Without a receipt a part goes again 1, 2 and 4 s after its first send; at 8 s it is
// reported not delivered. Checked every 100 ms.
TEST_F(Delivery, RetriesFollowTheScheduleAndGiveUpAtEightSeconds) {
    ListCapable(kPeerA);
    // The first send is at kStart, which is why sentAt starts with 0.
    m_clock.Set(kStart);
    const auto parts = m_engine.sendLine("anyone there?", kPeerA);
    ASSERT_EQ(parts.size(), 1u);
    std::vector<long long> sentAt = {0};
    long long reportedAt = -1;
    for (long long ms = 100; ms <= 10000; ms += 100) {
        const size_t before = ChatRecordsSent();
        RetriesAt(ms);
        if (ChatRecordsSent() > before) {
            sentAt.push_back(ms);
        }
        // Noted at the first step where the report shows up, so an early report would be caught as
        // well as a late one.
        if (reportedAt < 0 && m_events.Count(Line("NotDelivered", kPeerA, parts[0].id)) == 1) {
            reportedAt = ms;
        }
    }
    EXPECT_THAT(sentAt, ElementsAre(0, 1000, 2000, 4000));
    EXPECT_EQ(reportedAt, 8000);
    EXPECT_EQ(m_events.Count(Line("NotDelivered", kPeerA, parts[0].id)), 1u);
    for (const auto& record : Sent(zolt::kChatLineCommand, zolt::Command::Query)) {
        // Resends reuse the part's id, so a receipt for any copy matches it and the receiver can
        // tell repeats apart.
        EXPECT_EQ(static_cast<zolt::LineId>(record.GetID()), parts[0].id)
            << "a retry is the same record";
    }
    // A receipt after giving up changes nothing.
    Receipt(kPeerA, parts[0].id);
    EXPECT_THAT(m_events.LinesStartingWith("Delivered"), IsEmpty());
}

// Losses on the way: a first send that failed goes at the first retry, and a receipt that
// comes after a retry ends the retries.
TEST_F(Delivery, ALostFirstSendIsMadeGoodByARetry) {
    ListCapable(kPeerA);
    // With the transmit failing the part is still tracked and queued, only sent is false; the
    // retry schedule counts from the failed attempt.
    m_engine.FailTransmitsTo(kPeerA, EHOSTUNREACH);
    const auto parts = m_engine.sendLine("through", kPeerA);
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_TRUE(parts[0].tracked);
    EXPECT_FALSE(parts[0].sent);
    m_engine.FailTransmitsTo(kPeerA, 0);
    // 999 ms is one step short of the first retry, so nothing may go yet; at 1000 the record goes.
    RetriesAt(999);
    EXPECT_EQ(ChatRecordsSent(), 0u);
    RetriesAt(1000);
    EXPECT_EQ(ChatRecordsSent(), 1u);
    // Nothing is due at 1,500 ms; the receipt that follows ends the retries before the 2 s one.
    RetriesAt(1500);
    Receipt(kPeerA, parts[0].id);
    for (long long ms = 2000; ms <= 9000; ms += 500) {
        RetriesAt(ms);
    }
    EXPECT_EQ(ChatRecordsSent(), 1u);
    EXPECT_THAT(m_events.LinesStartingWith("Delivered"),
                ElementsAre(Line("Delivered", kPeerA, parts[0].id)));
    EXPECT_THAT(m_events.LinesStartingWith("NotDelivered"), IsEmpty());
}

// A part sent again because its receipt was lost is receipted each time and shown once; ids
// are told apart per sender.
TEST_F(Delivery, RepeatsAreReceiptedEveryTimeAndShownOnce) {
    // Incoming chat records are queries; each one gets a receipt even when its id was already
    // seen.
    const auto line = [](uint32_t id, const std::string& body) {
        return Framed(MakeCommand(zolt::Command::Query, id, zolt::kChatLineCommand, body));
    };
    Feed(kPeerA, line(7, "once"));
    Feed(kPeerA, line(7, "once"));
    Feed(kPeerA, line(7, "once"));
    Feed(kPeerA, line(8, "twice"));
    Feed(kPeerB, line(7, "other sender"));
    // Three copies of id 7 from A show once, and B's id 7 still shows: seen ids are kept per
    // sender.
    EXPECT_THAT(m_events.LinesStartingWith("Message"),
                ElementsAre("Message 203.0.113.5 once", "Message 203.0.113.5 twice",
                            "Message 203.0.113.9 other sender"));
    std::vector<std::string> receipts;
    for (const auto& sent : m_engine.Transmits()) {
        if (IsCommand(sent, zolt::kChatLineCommand, zolt::Command::Response)) {
            const zolt::Command receipt = CommandOf(sent);
            EXPECT_EQ(receipt.GetCommandDataSize(), 0u);
            EXPECT_EQ(receipt.GetReturnCode(), zolt::Command::Ok);
            receipts.push_back(Ip(sent.address) + " " + std::to_string(receipt.GetID()));
        }
    }
    EXPECT_THAT(receipts, ElementsAre("203.0.113.5 7", "203.0.113.5 7", "203.0.113.5 7",
                                      "203.0.113.5 8", "203.0.113.9 7"));
    // The engine's own records are not handed to command observers.
    EXPECT_THAT(m_events.LinesStartingWith("Command"), IsEmpty());

    // An empty part is a line too; a record too short for a command is nothing.
    Feed(kPeerA, line(9, ""));
    EXPECT_EQ(m_events.Count("Message 203.0.113.5 "), 1u);
}

TEST_F(Delivery, RepeatsAreRecognisedWithinTheLastThousandIdsOfASender) {
    const auto line = [](uint32_t id) {
        return Framed(MakeCommand(zolt::Command::Query, id, zolt::kChatLineCommand, "x"));
    };
    // SeenPerHost distinct ids fill A's memory; the repeat of 1 after them is still recognised, so
    // the count stays at SeenPerHost.
    for (uint32_t id = 1; id <= zolt::Client::SeenPerHost; ++id) {
        Feed(kPeerA, line(id));
    }
    Feed(kPeerA, line(1));
    EXPECT_EQ(m_events.Count("Message 203.0.113.5 x"), zolt::Client::SeenPerHost);
    // One more id drops the oldest, so the next 1 counts as new: SeenPerHost + 2 messages in all.
    Feed(kPeerA, line(zolt::Client::SeenPerHost + 1));  // pushes id 1 out
    Feed(kPeerA, line(1));
    EXPECT_EQ(m_events.Count("Message 203.0.113.5 x"), zolt::Client::SeenPerHost + 2);
}

TEST(SeenLines, ForgetsTheSenderHeardLeastRecently) {
    zolt::SeenLines seen(2, 2);
    // Hosts 1 and 2 fill the two host slots; hearing 1 again makes 2 the least recent, so adding 3
    // forgets 2 while 1 is still remembered.
    EXPECT_TRUE(seen.FirstTime(1, 10));
    EXPECT_TRUE(seen.FirstTime(2, 10));
    EXPECT_FALSE(seen.FirstTime(1, 10));  // 1 is now the most recent
    EXPECT_TRUE(seen.FirstTime(3, 10));   // forgets 2
    EXPECT_EQ(seen.Hosts(), 2u);
    EXPECT_FALSE(seen.FirstTime(1, 10));
    EXPECT_TRUE(seen.FirstTime(2, 10));
}

TEST_F(Delivery, APeerThatLeavesHasItsWaitingPartsReportedFirst) {
    ListCapable(kPeerA);
    ListCapable(kPeerB);
    // Two parts wait on A and one on B; only A's two must be reported when A leaves, in the order
    // they were sent.
    const auto toA = m_engine.sendLine("a1", kPeerA);
    const auto toB = m_engine.sendLine("b1", kPeerB);
    const auto toA2 = m_engine.sendLine("a2", kPeerA);
    Feed(kPeerA, Framed(zolt::Message("")));  // not a receipt
    auto bye = zolt::FrameRaw(zolt::PACKET_BYE, nullptr, 0, 0);
    Feed(kPeerA, Bytes(bye->Raw(), bye->Raw() + bye->Size()));
    EXPECT_THAT(m_events.LinesStartingWith("NotDelivered"),
                ElementsAre(Line("NotDelivered", kPeerA, toA[0].id),
                            Line("NotDelivered", kPeerA, toA2[0].id)));
    const auto lines = m_events.Lines();
    // The disconnect comes after the NotDelivered reports, so a listener sees the lost parts
    // before the host goes.
    EXPECT_EQ(lines.back(), "HostDisconnect 203.0.113.5 0");
    EXPECT_FALSE(m_engine.hostList().count(kPeerA));

    // B expires: 76 s of silence.
    m_events.Clear();
    m_clock.Set(kStart + 76);
    // The keep-alive step is where silent peers expire; B's waiting part is reported then.
    m_engine.processPing();
    EXPECT_THAT(m_events.LinesStartingWith("NotDelivered"),
                ElementsAre(Line("NotDelivered", kPeerB, toB[0].id)));
    EXPECT_EQ(m_events.Lines().back(), "HostDisconnect 203.0.113.9 1");
    // The expiry already took B's part from the retry queue, so the retry step finds nothing more
    // to report.
    m_engine.processRetries();
    EXPECT_EQ(m_events.LinesStartingWith("NotDelivered").size(), 1u) << "reported twice";
}

// Capable only until it leaves the list: on its next announcement it is asked again, and
// until it answers, lines to it go plain.
TEST_F(Delivery, APeerIsAskedAgainWhenItComesBack) {
    ListCapable(kPeerA);
    auto bye = zolt::FrameRaw(zolt::PACKET_BYE, nullptr, 0, 0);
    Feed(kPeerA, Bytes(bye->Raw(), bye->Raw() + bye->Size()));
    Feed(kPeerA, Init("back", To::One));
    // Leaving the list drops Capable, so the returning peer is asked again and, until it answers,
    // sendLine gives an untracked part.
    EXPECT_FALSE(m_engine.hostList().at(kPeerA).Capable);
    EXPECT_NE(LastQueryTo(kPeerA), 0u);
    EXPECT_FALSE(m_engine.sendLine("meanwhile", kPeerA)[0].tracked);
    // A repeated announcement of a listed peer is not asked again.
    m_engine.ClearTransmits();
    // The peer is still listed, so its repeated INIT sends no new query; the clear above makes
    // LastQueryTo see only what this INIT caused.
    Feed(kPeerA, Init("back", To::One));
    EXPECT_EQ(LastQueryTo(kPeerA), 0u);
}

struct AnswerCase {
    const char* name;
    zolt::Command::Type type;
    std::string record;
    bool capable;
};

std::ostream& operator<<(std::ostream& os, const AnswerCase& c) {
    return os << c.name;
}

// Takes the Delivery fixture's engine and helpers plus a parameter, so each record is tried on a
// freshly started engine.
class CapabilityAnswer : public Delivery, public testing::WithParamInterface<AnswerCase> {};

// What a listed peer says about itself, in an answer to our query or in a query of its own.
TEST_P(CapabilityAnswer, DecidesHowLinesGoToIt) {
    Feed(kPeerA, Init("peer", To::One));
    const uint32_t query = LastQueryTo(kPeerA);
    const AnswerCase& c = GetParam();
    // An answer only counts under our query's id; a query from the peer carries its own id, any
    // value.
    const uint32_t id = c.type == zolt::Command::Response ? query : 4242;
    // A record longer than six bytes is accepted, one shorter is not, and a record without the
    // receipts bit leaves the peer plain.
    Feed(kPeerA, Framed(MakeCommand(c.type, id, zolt::kCapabilitiesCommand, c.record)));
    EXPECT_EQ(m_engine.hostList().at(kPeerA).Capable, c.capable);
    EXPECT_EQ(m_engine.sendLine("x", kPeerA)[0].tracked, c.capable);
    // Either way the answer ends the asking; a query of its own is answered.
    m_engine.ClearTransmits();
    for (long long ms = 0; ms <= 9000; ms += 500) {
        RetriesAt(ms);
    }
    // With a response, or with a query that carried a good record, the asking stops and no
    // capability query goes out again; a query without a usable record is not checked here.
    if (c.type == zolt::Command::Response || c.capable) {
        EXPECT_THAT(Sent(zolt::kCapabilitiesCommand, zolt::Command::Query), IsEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Records, CapabilityAnswer,
    testing::Values(AnswerCase{"ResponseWithReceipts", zolt::Command::Response, OwnRecord(), true},
                    AnswerCase{"QueryWithReceipts", zolt::Command::Query, OwnRecord(), true},
                    AnswerCase{"LongerRecordOfALaterVersion", zolt::Command::Response,
                               std::string("\x02\x00\x03\x00\x00\x80more", 10), true},
                    AnswerCase{"ResponseWithoutTheFeature", zolt::Command::Response,
                               std::string("\x01\x00\x00\x00\x00\x00", 6), false},
                    AnswerCase{"ResponseTooShort", zolt::Command::Response,
                               std::string("\x01\x00\x01", 3), false},
                    AnswerCase{"QueryWithoutARecord", zolt::Command::Query, std::string(), false}),
    [](const testing::TestParamInfo<AnswerCase>& info) { return std::string(info.param.name); });

// Beyond MaxOutstanding parts waiting, a part is not sent and is reported at once.
TEST_F(Delivery, WaitingPartsAreBounded) {
    ListCapable(kPeerA);
    // Fills the queue to MaxOutstanding; each of these still goes out.
    for (size_t i = 0; i < zolt::Client::MaxOutstanding; ++i) {
        ASSERT_TRUE(m_engine.sendLine("x", kPeerA)[0].sent);
    }
    EXPECT_THAT(m_events.LinesStartingWith("NotDelivered"), IsEmpty());
    m_engine.ClearTransmits();
    // The part past the bound gets an id and counts as tracked but never reaches the wire, and
    // NotDelivered is reported for it during sendLine itself.
    const auto over = m_engine.sendLine("one too many", kPeerA);
    ASSERT_EQ(over.size(), 1u);
    EXPECT_TRUE(over[0].tracked);
    EXPECT_FALSE(over[0].sent);
    EXPECT_THAT(m_engine.Transmits(), IsEmpty());
    EXPECT_THAT(m_events.LinesStartingWith("NotDelivered"),
                ElementsAre(Line("NotDelivered", kPeerA, over[0].id)));
}

TEST_F(Delivery, IdsAreUniqueAndNeverZero) {
    ListCapable(kPeerA);
    std::vector<zolt::LineId> ids;
    // Each line is kRecord + 1 bytes, so two parts; 100 lines give 200 ids, alternating between
    // the two peers, and uniqueness is checked across both, not per peer.
    for (int i = 0; i < 100; ++i) {
        for (const auto& part :
             m_engine.sendLine(Repeat(kA, kRecord + 1), i % 2 ? kPeerA : kPeerB)) {
            ids.push_back(part.id);
        }
    }
    EXPECT_THAT(ids, testing::Not(testing::Contains(0u)));
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end());
}

TEST_F(Delivery, NothingIsSentWithoutARun) {
    // A separate client that is never started, without the fixture's clock or captured transmits.
    TestClient idle("idle", zolt::Status(), kPort);
    Recorder events;
    events.Attach(idle);
    EXPECT_THAT(idle.SendLine("nobody hears", kPeerA), IsEmpty());
    EXPECT_THAT(events.Lines(), IsEmpty());
}

TEST(RetryQueue, KeepsOrderAndBoundAndForgetsWhatIsAnswered) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point t0(std::chrono::seconds(100));
    // Bound of three entries in all, whatever their kind or host.
    zolt::RetryQueue queue(3);
    auto datagram = [] { return std::make_unique<zolt::RawPacket>(8); };
    EXPECT_FALSE(queue.NextDue());
    // An entry is keyed by host, id and kind: the same id 5 twice is refused, while id 3 as a
    // query for host 1 is a separate entry.
    EXPECT_TRUE(queue.Add(zolt::RetryQueue::Line, 1, 5, datagram(), t0));
    EXPECT_FALSE(queue.Add(zolt::RetryQueue::Line, 1, 5, datagram(), t0)) << "one entry per id";
    EXPECT_TRUE(queue.Add(zolt::RetryQueue::Query, 1, 3, datagram(), t0));
    EXPECT_TRUE(queue.Add(zolt::RetryQueue::Line, 2, 4, datagram(), t0 + std::chrono::seconds(1)));
    EXPECT_TRUE(queue.Full());
    EXPECT_FALSE(queue.Add(zolt::RetryQueue::Line, 3, 1, datagram(), t0));
    // The earliest entry due is one second after the time it was added: the two at t0 are due at
    // t0 + 1 s, the one at t0 + 1 s at t0 + 2 s.
    EXPECT_EQ(*queue.NextDue(), t0 + std::chrono::seconds(1));

    // The answer's kind must match the entry's; id 3 is a query, so a line answer for it does
    // nothing and a second query answer finds nothing.
    EXPECT_FALSE(queue.Answer(1, 3, zolt::RetryQueue::Line)) << "an answer of another kind";
    EXPECT_TRUE(queue.Answer(1, 3, zolt::RetryQueue::Query));
    EXPECT_FALSE(queue.Answer(1, 3, zolt::RetryQueue::Query));
    EXPECT_TRUE(queue.Add(zolt::RetryQueue::Line, 1, 2, datagram(), t0));
    EXPECT_THAT(queue.RemoveHost(1), ElementsAre(5u, 2u)) << "in the order added";
    ASSERT_EQ(queue.Size(), 1u);

    zolt::RetryQueue::Due due{};
    // Host 2's entry is due at t0 + 2 s, so one millisecond before gives nothing.
    EXPECT_FALSE(queue.TakeDue(t0 + std::chrono::milliseconds(1999), due));
    ASSERT_TRUE(queue.TakeDue(t0 + std::chrono::seconds(2), due));
    EXPECT_EQ(due.host, 2u);
    EXPECT_NE(due.resend, nullptr);
    // A taken entry stays queued with a later due time, which is why a second take at the same
    // moment finds nothing while RemoveAll still returns it.
    EXPECT_FALSE(queue.TakeDue(t0 + std::chrono::seconds(2), due));
    EXPECT_THAT(queue.RemoveAll(), ElementsAre(std::make_pair(zolt::HostId(2), 4u)));
    EXPECT_EQ(queue.Size(), 0u);
}

}  // namespace
