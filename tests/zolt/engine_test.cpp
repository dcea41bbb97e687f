// The engine's receive path and keep-alive step, driven directly with a manual clock and no
// open socket (every send fails quietly, so nothing leaves this host).
#include <ifaddrs.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "manualclock.h"
#include "recorder.h"
#include "testclient.h"
#include "testdatagrams.h"
#include "zolt/command.h"
#include "zolt/datagram.h"
#include "zolt/message.h"
#include "zolt/status.h"

namespace {

using namespace testdatagrams;
using testing::ElementsAre;
using testing::IsEmpty;

// More documentation addresses; the fixture checks that none of them is this host's own.
const zolt::HostId kPeerC = 0xCB007101;  // 203.0.113.1
// kPeerD is used in the expiry test as the one peer announced ten seconds later, so it is still
// listed when the other three expire.
const zolt::HostId kPeerD = 0xCB007102;  // 203.0.113.2

// Walks the interface list from getifaddrs and compares each IPv4 address with host. If the lookup
// fails it returns false, so SetUp then does not stop the tests.
bool IsLocalAddress(zolt::HostId host) {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) {
        return false;
    }
    bool local = false;
    // Entries without an address, or with a family other than AF_INET, are skipped. The cast below
    // is only valid for sockaddr_in.
    for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        if (entry->ifa_addr != nullptr && entry->ifa_addr->sa_family == AF_INET) {
            // Once a match is found, the short-circuit skips later comparisons, but the loop still
            // runs to the end so the list is freed below.
            local =
                local ||
                SockAddr(*reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)).GetAddr() == host;
        }
    }
    // This is reached only when getifaddrs succeeded; on failure there is no list to free.
    freeifaddrs(list);
    return local;
}

// Runs the engine with no socket, so each test drives it by calling handleRecvData and processPing
// directly. m_events observes every kind of event as one ordered list of lines.
class EngineLogic : public testing::Test {
protected:
    // m_clock is declared before m_engine, so it is built first and destroyed after the engine
    // that reads its time.
    EngineLogic() : m_clock(kStart), m_engine("me", zolt::Status(), kPort) {
        m_engine.SetClock(m_clock);
        // The recorder is attached before any test feeds data, so it sees every event, including
        // the first ping.
        m_events.Attach(m_engine);
    }

    // A fatal ASSERT here makes gtest skip the test body. The tests treat these addresses as
    // foreign, and a peer that is really this host could be taken for the engine's own datagrams.
    void SetUp() override {
        for (const zolt::HostId peer : {kPeerA, kPeerB, kPeerC, kPeerD}) {
            ASSERT_FALSE(IsLocalAddress(peer)) << Ip(peer) << " belongs to this host";
        }
        // Own addresses, to tell own datagrams apart; without a run nothing is announced.
        m_engine.refreshInterfaces();
    }

    // The port defaults to the engine's own port, so a datagram from an own address counts as the
    // engine's own unless another port is given.
    void Feed(zolt::HostId from, const Bytes& datagram, unsigned short port = kPort) {
        m_engine.handleRecvData(SockAddr(from, port), datagram.data(), datagram.size());
    }

    // Runs the keep-alive step once at the given offset from the start.
    void StepAt(time_t offset) {
        // The clock is set to an absolute offset rather than advanced, so successive StepAt calls
        // measure from kStart.
        m_clock.Set(kStart + offset);
        m_engine.processPing();
    }

    // The first step pings at once (the last ping is from construction); forget that.
    void SettleFirstPing() {
        // The ping sent here is cleared, so later checks see only events caused by the test
        // itself.
        StepAt(0);
        m_events.Clear();
    }

    // Peers that announced themselves.
    std::vector<zolt::HostId> Listed() const { return Tracked(true); }
    // Senders kept without an announcement.
    std::vector<zolt::HostId> Unannounced() const { return Tracked(false); }

    // Returns hosts in the iteration order of hostList, which the expiry test relies on. The
    // Announced flag separates INIT senders from senders that were only heard from.
    std::vector<zolt::HostId> Tracked(bool announced) const {
        std::vector<zolt::HostId> hosts;
        for (const auto& peer : m_engine.hostList()) {
            if (peer.second.Announced == announced) {
                hosts.push_back(peer.first);
            }
        }
        return hosts;
    }

    // Every time the engine uses comes from this clock; it moves only through Set, Advance and
    // StepAt.
    ManualClock m_clock;
    TestClient m_engine;
    // Holds each reported event as a text line such as "RecvData host type size", in the order the
    // engine reported it.
    Recorder m_events;
};

// Checks an engine that was never opened: no socket, no own address yet, and its time taken from
// the manual clock.
TEST_F(EngineLogic, StartsIdleWithGivenSettings) {
    EXPECT_FALSE(m_engine.IsConnected());
    EXPECT_EQ(m_engine.GetPort(), kPort);
    EXPECT_EQ(m_engine.GetName(), "me");
    EXPECT_EQ(m_engine.GetHost(), 0u);
    EXPECT_EQ(m_engine.socketDescriptor(), -1);
    EXPECT_EQ(m_engine.now(), kStart);

    // This engine uses the constructor that takes only a port; it is not attached to the clock or
    // the recorder.
    TestClient plain(zolt::DefaultPort);
    EXPECT_EQ(plain.GetName(), "");
    EXPECT_EQ(plain.GetStatus().GetType(), zolt::Status::Unknown);
    EXPECT_EQ(plain.GetStatus().GetDescription(), "");
    EXPECT_EQ(plain.GetPort(), zolt::DefaultPort);
}

// Data observers hear the datagram before the host event. An INIT is 296 bytes: the 8-byte header
// seen on a bare BYE plus a 288-byte payload.
TEST_F(EngineLogic, InitListsPeerAndReportsIt) {
    Feed(kPeerA, Init("alice", To::All));
    EXPECT_THAT(m_events.Lines(),
                ElementsAre("RecvData 203.0.113.5 0 296", "HostConnect 203.0.113.5 alice"));
    ASSERT_EQ(m_engine.hostList().count(kPeerA), 1u);
    EXPECT_EQ(m_engine.hostList().at(kPeerA).Name, "alice");
    // LastPing is the clock reading when the INIT arrived.
    EXPECT_EQ(m_engine.hostList().at(kPeerA).LastPing, kStart);
}

// A peer restarted without BYE, or one that changed its nick, announces again: the newest
// announcement holds, and it counts as a sign of life.
TEST_F(EngineLogic, LaterInitRefreshesNameAndLastPing) {
    // The second INIT comes at kStart+50. At step 125 the peer has been silent for 75 s, which the
    // next test shows is still kept.
    SettleFirstPing();
    Feed(kPeerA, Init("alice", To::All));
    m_clock.Advance(50);
    Feed(kPeerA, Init("renamed", To::All));
    // A repeated INIT is reported again as a connect, carrying the new name.
    EXPECT_EQ(m_events.Count("HostConnect 203.0.113.5 renamed"), 1u);
    EXPECT_EQ(m_engine.hostList().at(kPeerA).Name, "renamed");
    EXPECT_EQ(m_engine.hostList().at(kPeerA).LastPing, kStart + 50);
    StepAt(125);
    EXPECT_THAT(Listed(), ElementsAre(kPeerA));
}

// name labels the test case, payload is the raw INIT payload, and expected is the name the engine
// must store and report.
struct NameCase {
    const char* name;
    std::string payload;
    std::string expected;
};

// Lets gtest print the case label instead of a byte dump when a parameter is shown.
std::ostream& operator<<(std::ostream& os, const NameCase& c) {
    return os << c.name;
}

class InitName : public EngineLogic, public testing::WithParamInterface<NameCase> {};

// The name field is the first 32 payload bytes, cut at the first zero byte. A shorter payload
// yields what is there.
TEST_P(InitName, IsReadUpToZeroWithinThirtyTwoBytes) {
    Feed(kPeerA, Datagram(zolt::PACKET_INIT, GetParam().payload));
    EXPECT_THAT(m_events.LinesStartingWith("HostConnect"),
                ElementsAre("HostConnect 203.0.113.5 " + GetParam().expected));
    EXPECT_EQ(m_engine.hostList().at(kPeerA).Name, GetParam().expected);
}

// StopsAtZero needs the length-taking string constructor, because a plain literal would end at the
// embedded zero. Forty 'n' bytes yield 32, and bytes after the field never reach the name.
INSTANTIATE_TEST_SUITE_P(
    Payloads, InitName,
    testing::Values(
        NameCase{"Plain", InitPayload("bob"), "bob"},
        NameCase{"ThirtyTwoBytesNoZero", InitPayload(std::string(40, 'n')), std::string(32, 'n')},
        NameCase{"ShortWithoutZero", std::string("carol"), "carol"},
        NameCase{"EmptyPayload", std::string(), ""},
        NameCase{"ZeroFirst", std::string(288, '\0'), ""},
        NameCase{"NamePastFieldIgnored", std::string(32, 'x') + "tail", std::string(32, 'x')},
        NameCase{"StopsAtZero", std::string("ab\0cd", 5), "ab"}),
    [](const testing::TestParamInfo<NameCase>& info) { return std::string(info.param.name); });

// With the INIT at kStart, step 75 finds 75 s of silence and keeps the peer, while step 76 drops
// it. The timeout is reported with reason 1, against 0 for BYE.
TEST_F(EngineLogic, PeerSilentSeventyFiveSecondsStaysAndIsDroppedAtSeventySix) {
    SettleFirstPing();
    Feed(kPeerA, Init("alice", To::All));
    m_events.Clear();
    StepAt(75);
    EXPECT_THAT(Listed(), ElementsAre(kPeerA));
    EXPECT_THAT(m_events.LinesStartingWith("HostDisconnect"), IsEmpty());
    StepAt(76);
    EXPECT_THAT(m_events.LinesStartingWith("HostDisconnect"),
                ElementsAre("HostDisconnect 203.0.113.5 1"));
    EXPECT_THAT(Listed(), IsEmpty());
}

// The observer sees the expiring peer still listed.
class ListChecker : public zolt::HostConnectionHandler {
public:
    // Keeps a reference, so the engine must outlive the checker.
    explicit ListChecker(const TestClient& engine) : m_engine(engine) {}
    void HandleHostConnect(zolt::HostId, const std::string&) override {}
    void HandleHostDisconnect(zolt::HostId host, zolt::DisconnectionReason) override {
        // Records whether the peer is still in hostList while its disconnect is being reported.
        listedWhenReported.push_back(m_engine.hostList().count(host) == 1);
    }
    void HandleHostPing(zolt::HostId, time_t) override {}
    std::vector<bool> listedWhenReported;

private:
    const TestClient& m_engine;
};

// B, A and C announce at kStart in that order, and D at kStart+10. At step 76 the first three are
// 76 s silent and D only 66 s. The drops come in ascending address order, .1, .5 then .9, not in
// the order the peers were fed.
TEST_F(EngineLogic, SeveralPeersExpireInOneStepLowestFirst) {
    ListChecker checker(m_engine);
    m_engine.RegisterHostConnectionHandler(&checker);
    SettleFirstPing();
    Feed(kPeerB, Init("b", To::All));
    Feed(kPeerA, Init("a", To::All));
    Feed(kPeerC, Init("c", To::All));
    // The clock is set directly so that no keep-alive step runs before the final one.
    m_clock.Set(kStart + 10);
    Feed(kPeerD, Init("later", To::All));
    m_events.Clear();
    StepAt(76);
    EXPECT_THAT(m_events.LinesStartingWith("HostDisconnect"),
                ElementsAre("HostDisconnect 203.0.113.1 1", "HostDisconnect 203.0.113.5 1",
                            "HostDisconnect 203.0.113.9 1"));
    EXPECT_THAT(checker.listedWhenReported, ElementsAre(true, true, true));
    EXPECT_THAT(Listed(), ElementsAre(kPeerD));
}

// Whatever arrives from a peer shows that it is there; it expires 75 s after the last of it.
TEST_F(EngineLogic, AnyDatagramKeepsAPeerAlive) {
    SettleFirstPing();
    Feed(kPeerA, Init("alice", To::All));
    // Seven rounds, at 10 through 70 s. Each datagram counts as a sign of life, and the step after
    // it sees the fresh time, so no round drops the peer.
    for (time_t t = 10; t <= 70; t += 10) {
        m_clock.Set(kStart + t);
        Feed(kPeerA, Framed(zolt::Message("still here")));
        Feed(kPeerA, Framed(zolt::Status(zolt::Status::Busy, "typing")));
        m_engine.processPing();
    }
    EXPECT_EQ(m_events.Count("Message 203.0.113.5 still here"), 7u);
    // The last datagram came at 70, so step 145 is 75 s of silence and the peer is kept. Step 146
    // is 76 s and drops it.
    StepAt(145);
    EXPECT_THAT(Listed(), ElementsAre(kPeerA));
    StepAt(146);
    EXPECT_EQ(m_events.Count("HostDisconnect 203.0.113.5 1"), 1u);
    EXPECT_THAT(Listed(), IsEmpty());
}

// A PING from a listed peer is reported with the current time and moves LastPing to 50. The peer
// is then kept at step 125 (75 s) and dropped at step 126 (76 s).
TEST_F(EngineLogic, PingRefreshesAListedPeer) {
    SettleFirstPing();
    Feed(kPeerA, Init("alice", To::All));
    m_clock.Set(kStart + 50);
    Feed(kPeerA, Datagram(zolt::PACKET_PING, ""));
    EXPECT_EQ(m_events.Count("HostPing 203.0.113.5 " + std::to_string(kStart + 50)), 1u);
    EXPECT_EQ(m_engine.hostList().at(kPeerA).LastPing, kStart + 50);
    StepAt(125);
    EXPECT_THAT(Listed(), ElementsAre(kPeerA));
    StepAt(126);
    EXPECT_THAT(Listed(), IsEmpty());
}

TEST_F(EngineLogic, PingFromUnlistedChangesNothing) {
    Feed(kPeerA, Datagram(zolt::PACKET_PING, "ignored payload"));
    // The only event is the data line: type 2, size 23, that is the 8-byte header plus the 15-byte
    // payload. There is no HostPing and no listing.
    EXPECT_THAT(m_events.Lines(), ElementsAre("RecvData 203.0.113.5 2 23"));
    EXPECT_THAT(Listed(), IsEmpty());
}

// Step 60 is exactly 60 s after the first ping and sends nothing; step 61 sends one.
TEST_F(EngineLogic, OwnPingGoesOutOnlyAfterMoreThanSixtySeconds) {
    StepAt(0);
    EXPECT_THAT(m_events.Lines(), ElementsAre("Ping " + std::to_string(kStart)));
    m_events.Clear();
    StepAt(60);
    EXPECT_THAT(m_events.Lines(), IsEmpty());
    StepAt(61);
    EXPECT_THAT(m_events.Lines(), ElementsAre("Ping " + std::to_string(kStart + 61)));
    // m_events is not cleared after step 61, so an unchanged single line shows that step 62 sent
    // no second ping.
    StepAt(62);
    EXPECT_THAT(m_events.Lines(), ElementsAre("Ping " + std::to_string(kStart + 61)));
}

// A BYE is a bare 8-byte header of type 1. It is reported with reason 0 even from kPeerB, which
// never announced itself.
TEST_F(EngineLogic, ByeRemovesPeerAndIsReportedEvenWhenNeverListed) {
    Feed(kPeerA, Init("alice", To::All));
    m_events.Clear();
    Feed(kPeerA, Datagram(zolt::PACKET_BYE, ""));
    Feed(kPeerB, Datagram(zolt::PACKET_BYE, ""));
    EXPECT_THAT(m_events.Lines(),
                ElementsAre("RecvData 203.0.113.5 1 8", "HostDisconnect 203.0.113.5 0",
                            "RecvData 203.0.113.9 1 8", "HostDisconnect 203.0.113.9 0"));
    EXPECT_THAT(Listed(), IsEmpty());
}

// Status, message and command records are delivered from a sender that never sent an INIT. The
// command data is logged in hex, and a one-byte status payload yields type 7 with an empty
// description.
TEST_F(EngineLogic, RecordsReachTheirObserversFromUnlistedSenders) {
    zolt::Command command;
    command.SetID(77);
    command.SetType(zolt::Command::Response);
    command.SetReturnCode(zolt::Command::Busy);
    command.SetPriority(12);
    command.SetCommand(5);
    const unsigned char data[] = {0xDE, 0xAD};
    command.SetCommandData(data, sizeof data);

    Feed(kPeerA, Framed(zolt::Status(zolt::Status::Away, "lunch")));
    Feed(kPeerA, Framed(zolt::Message("hello there")));
    Feed(kPeerA, Framed(command));
    Feed(kPeerA, Framed(zolt::Message("")));
    Feed(kPeerA, Datagram(zolt::PACKET_STATUS, "\x07"));
    // A message's size is the header plus its text: 8 + 11 = 19 for "hello there", and 8 for an
    // empty text. This 14-byte command payload is long enough, unlike the 11-byte one in DataOnly.
    EXPECT_THAT(m_events.Lines(),
                ElementsAre("RecvData 203.0.113.5 3 14", "Status 203.0.113.5 2 lunch",
                            "RecvData 203.0.113.5 4 19", "Message 203.0.113.5 hello there",
                            "RecvData 203.0.113.5 5 22",
                            "Command 203.0.113.5 id=77 type=1 code=3 priority=-4 command=5 "
                            "data=dead",
                            "RecvData 203.0.113.5 4 8", "Message 203.0.113.5 ",
                            "RecvData 203.0.113.5 3 9", "Status 203.0.113.5 7 "));
    EXPECT_THAT(Listed(), IsEmpty());
    // Such a sender is kept in hostList but not marked announced.
    EXPECT_THAT(Unannounced(), ElementsAre(kPeerA));
}

// Data observers get the exact bytes received, header included.
TEST_F(EngineLogic, DataObserversGetTheWholeDatagram) {
    const Bytes datagram = Framed(zolt::Message("abc"));
    Feed(kPeerA, datagram);
    const auto received = m_events.Received();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].host, kPeerA);
    EXPECT_EQ(received[0].bytes, datagram);
}

// Datagrams a receiver must drop before any observer hears of them.
struct InvalidCase {
    const char* name;
    Bytes datagram;
};

std::ostream& operator<<(std::ostream& os, const InvalidCase& c) {
    return os << c.name;
}

class InvalidDatagram : public EngineLogic, public testing::WithParamInterface<InvalidCase> {};

// Nothing is reported at all, not even the data line, and no host is listed.
TEST_P(InvalidDatagram, ReachesNoObserver) {
    Feed(kPeerA, GetParam().datagram);
    EXPECT_THAT(m_events.Lines(), IsEmpty());
    EXPECT_THAT(Listed(), IsEmpty());
}

// Bytes 6 and 7 hold the whole datagram length, low byte first, so delta -8 on a bare BYE writes
// 0. For example, a 296-byte INIT with delta 1 becomes 297 = 0x129, stored as 0x29 then 0x01. The
// int cast lets delta be negative.
Bytes WithSize(Bytes datagram, int delta) {
    const unsigned size = static_cast<unsigned>(static_cast<int>(datagram.size()) + delta);
    datagram[6] = static_cast<unsigned char>(size & 0xFF);
    datagram[7] = static_cast<unsigned char>(size >> 8);
    return datagram;
}

// Byte 3 is the last byte of the four-byte "ZOLT" magic that starts each datagram.
Bytes WithMagic(Bytes datagram, unsigned char last) {
    datagram[3] = last;
    return datagram;
}

// ShorterThanHeader has 7 bytes, one fewer than the 8-byte header. Each size case is off from the
// true length by its delta.
INSTANTIATE_TEST_SUITE_P(
    Datagrams, InvalidDatagram,
    testing::Values(InvalidCase{"SizeOneMore", WithSize(Init("x", To::All), 1)},
                    InvalidCase{"SizeOneLess", WithSize(Init("x", To::All), -1)},
                    InvalidCase{"MessageSizeOneMore", WithSize(Framed(zolt::Message("m")), 1)},
                    InvalidCase{"ByeSizeZero", WithSize(Datagram(zolt::PACKET_BYE, ""), -8)},
                    InvalidCase{"BadMagic", WithMagic(Init("x", To::All), 'S')},
                    InvalidCase{"ShorterThanHeader", Bytes{'Z', 'O', 'L', 'T', 0, 1, 6}},
                    InvalidCase{"Nothing", Bytes{}}),
    [](const testing::TestParamInfo<InvalidCase>& info) { return std::string(info.param.name); });

// Types the engine does not know, and payloads too short for their record: only the data
// observers hear of them.
struct DataOnlyCase {
    const char* name;
    Bytes datagram;
    const char* line;
};

std::ostream& operator<<(std::ostream& os, const DataOnlyCase& c) {
    return os << c.name;
}

class DataOnly : public EngineLogic, public testing::WithParamInterface<DataOnlyCase> {};

// The peer is listed first, so the test shows that such datagrams neither drop it nor add any host
// event.
TEST_P(DataOnly, ReachesOnlyTheDataObservers) {
    Feed(kPeerA, Init("alice", To::All));
    m_events.Clear();
    Feed(kPeerA, GetParam().datagram);
    EXPECT_THAT(m_events.Lines(), ElementsAre(GetParam().line));
    EXPECT_EQ(m_engine.hostList().at(kPeerA).LastPing, kStart);
}

// Types 6, 9, 0x80 and 0xFF are unknown to the engine. A status with no payload, and a command of
// 0 or 11 payload bytes, are too short for their record. Each case yields only the data line,
// whose size is 8 plus the payload length.
INSTANTIATE_TEST_SUITE_P(
    Datagrams, DataOnly,
    testing::Values(
        DataOnlyCase{"TypeSix", Datagram(6, "x"), "RecvData 203.0.113.5 6 9"},
        DataOnlyCase{"TypeNine", Datagram(9, ""), "RecvData 203.0.113.5 9 8"},
        DataOnlyCase{"TypeHighBit", Datagram(0x80, "abc"), "RecvData 203.0.113.5 128 11"},
        DataOnlyCase{"TypeAllOnes", Datagram(0xFF, ""), "RecvData 203.0.113.5 255 8"},
        DataOnlyCase{"EmptyStatus", Datagram(zolt::PACKET_STATUS, ""), "RecvData 203.0.113.5 3 8"},
        DataOnlyCase{"CommandOfElevenBytes",
                     Datagram(zolt::PACKET_COMMAND, std::string(11, '\x01')),
                     "RecvData 203.0.113.5 5 19"},
        DataOnlyCase{"EmptyCommand", Datagram(zolt::PACKET_COMMAND, ""),
                     "RecvData 203.0.113.5 5 8"}),
    [](const testing::TestParamInfo<DataOnlyCase>& info) { return std::string(info.param.name); });

// The loopback address was among those refreshInterfaces found in SetUp. An INIT from it on the
// engine's own port is taken as the engine's own and sets GetHost, with no event.
TEST_F(EngineLogic, OwnDatagramsReachNobodyButOtherPortsOfThisHostDo) {
    const zolt::HostId loopback = 0x7F000001;
    // Our own INIT, as it comes back from the network: teaches the engine its address.
    Feed(loopback, Init("me", To::All));
    EXPECT_THAT(m_events.Lines(), IsEmpty());
    EXPECT_EQ(m_engine.GetHost(), loopback);
    // Later status and BYE datagrams from the own address and port are dropped too, so the engine
    // lists no peer and reports no disconnect.
    Feed(loopback, Framed(zolt::Status(zolt::Status::Busy, "own")));
    Feed(loopback, Datagram(zolt::PACKET_BYE, ""));
    EXPECT_THAT(m_events.Lines(), IsEmpty());
    EXPECT_THAT(Listed(), IsEmpty());

    // Another program on this host, on another port, is a peer like any other.
    Feed(loopback, Framed(zolt::Message("from a neighbour")), kPort + 1);
    // The size is 8 + 16 for "from a neighbour". The different source port alone makes this
    // datagram a peer's.
    EXPECT_THAT(m_events.Lines(),
                ElementsAre("RecvData 127.0.0.1 4 24", "Message 127.0.0.1 from a neighbour"));
}

// Only an INIT from an own address on the own port sets the host address; a peer's INIT leaves it
// at 0 and does not silence that peer.
TEST_F(EngineLogic, ForeignInitDoesNotBecomeTheOwnAddress) {
    Feed(kPeerA, Init("alice", To::All));
    EXPECT_EQ(m_engine.GetHost(), 0u);
    Feed(kPeerA, Framed(zolt::Message("still heard")));
    EXPECT_EQ(m_events.Count("Message 203.0.113.5 still heard"), 1u);
}

// With no socket open, both Send overloads return false and report no event.
TEST_F(EngineLogic, SendWhileIdleFailsSilently) {
    EXPECT_FALSE(m_engine.Send(zolt::Message("nobody hears"), kPeerA));
    EXPECT_FALSE(m_engine.Send(zolt::PACKET_PING, nullptr, 0, 0));
    EXPECT_THAT(m_events.Lines(), IsEmpty());
}

// Each setter only stores its value while idle; no status is sent and no event is reported.
TEST_F(EngineLogic, SetStatusWhileIdleOnlyStores) {
    m_engine.SetStatus(zolt::Status(zolt::Status::Busy, "later"));
    EXPECT_EQ(m_engine.GetStatus().GetType(), zolt::Status::Busy);
    EXPECT_EQ(m_engine.GetStatus().GetDescription(), "later");
    EXPECT_THAT(m_events.Lines(), IsEmpty());
    m_engine.SetName("new name");
    m_engine.SetPort(1234);
    EXPECT_EQ(m_engine.GetName(), "new name");
    EXPECT_EQ(m_engine.GetPort(), 1234);
}

// Each call reports a disconnect with reason 0, even though nothing was connected.
TEST_F(EngineLogic, DisconnectWhileIdleReportsHostQuitEachTime) {
    m_engine.Disconnect();
    m_engine.Disconnect();
    EXPECT_THAT(m_events.Lines(), ElementsAre("Disconnect 0", "Disconnect 0"));
    EXPECT_FALSE(m_engine.IsConnected());
}

// A handler registered twice is called twice per message. After the removals it gets neither call,
// while m_events still does.
TEST_F(EngineLogic, ObserversAreCalledInRegistrationOrderAndRemovedEverywhere) {
    Recorder second;
    m_engine.RegisterMessageHandler(&second);
    m_engine.RegisterMessageHandler(&second);
    Feed(kPeerA, Framed(zolt::Message("x")));
    EXPECT_EQ(second.Count("Message 203.0.113.5 x"), 2u);
    m_engine.RemoveMessageHandler(&second);
    m_engine.RemoveMessageHandler(&second);  // removing an absent observer is harmless
    Feed(kPeerA, Framed(zolt::Message("y")));
    EXPECT_EQ(second.Count("Message 203.0.113.5 y"), 0u);
    EXPECT_EQ(m_events.Count("Message 203.0.113.5 y"), 1u);

    // Only the data-observer role of m_events is removed, so RecvData lines stay at the two from x
    // and y.
    m_engine.RemoveConnectionDataHandler(&m_events);
    Feed(kPeerA, Framed(zolt::Message("z")));
    EXPECT_THAT(m_events.LinesStartingWith("RecvData"), testing::SizeIs(2));
}

// Without an open socket, Run returns at once with no event and the engine stays disconnected.
TEST_F(EngineLogic, RunWithoutOpenReturnsAtOnceAndReportsNothing) {
    m_engine.Run();
    EXPECT_THAT(m_events.Lines(), IsEmpty());
    EXPECT_FALSE(m_engine.IsConnected());
}

// Each Register operation stops the program on a null observer and names itself.
struct NullCase {
    // name labels the case, registerNull makes the failing call, and function is the name the
    // assertion message must contain.
    const char* name;
    void (*registerNull)(TestClient&);
    const char* function;
};

std::ostream& operator<<(std::ostream& os, const NullCase& c) {
    return os << c.name;
}

// Not based on EngineLogic, so it has no shared clock, recorder or SetUp address check.
class NullObserver : public testing::TestWithParam<NullCase> {};

TEST_P(NullObserver, IsCaughtByAnAssertion) {
    // The threadsafe style runs the death statement in a fresh run of the test program.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TestClient engine("me", zolt::Status(), kPort);
    // The pattern asks for the function's name followed later by the failed null-handler condition
    // in the assertion text.
    EXPECT_DEATH(GetParam().registerNull(engine),
                 std::string(GetParam().function) + ".*handler != __null");
}

// One case for each of the six Register operations.
INSTANTIATE_TEST_SUITE_P(
    Registers, NullObserver,
    testing::Values(
        NullCase{"Connection", [](TestClient& c) { c.RegisterConnectionHandler(nullptr); },
                 "RegisterConnectionHandler"},
        NullCase{"HostConnection", [](TestClient& c) { c.RegisterHostConnectionHandler(nullptr); },
                 "RegisterHostConnectionHandler"},
        NullCase{"ConnectionData", [](TestClient& c) { c.RegisterConnectionDataHandler(nullptr); },
                 "RegisterConnectionDataHandler"},
        NullCase{"Status", [](TestClient& c) { c.RegisterStatusHandler(nullptr); },
                 "RegisterStatusHandler"},
        NullCase{"Message", [](TestClient& c) { c.RegisterMessageHandler(nullptr); },
                 "RegisterMessageHandler"},
        NullCase{"Command", [](TestClient& c) { c.RegisterCommandHandler(nullptr); },
                 "RegisterCommandHandler"}),
    [](const testing::TestParamInfo<NullCase>& info) { return std::string(info.param.name); });

}  // namespace
