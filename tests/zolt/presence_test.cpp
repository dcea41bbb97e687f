// How the engine keeps its peer list complete when datagrams are lost, and what it sends
// for it: asks to announce, answers spread over time, expiry of unannounced senders, send
// failures that are no disconnection. The engine runs without a wire: every datagram it
// would send is captured (TestClient::CaptureTransmits), so nothing leaves this host.
#include <errno.h>
#include <ifaddrs.h>
#include <net/if.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "asklimiter.h"
#include "manualclock.h"
#include "recorder.h"
#include "testclient.h"
#include "testdatagrams.h"
#include "zolt/datagram.h"
#include "zolt/localinterfaces.h"
#include "zolt/message.h"
#include "zolt/status.h"

namespace {

using namespace testdatagrams;
using testing::ElementsAre;
using testing::IsEmpty;

const zolt::HostId kCrowdBase = 0xCB007000;

// "INIT 203.0.113.5 all" for a captured datagram: type, destination, whether FLAG_ALL is set.
std::string Describe(const TestClient::Transmitted& sent) {
    static const char* const kNames[] = {"INIT", "BYE", "PING", "STATUS", "MESSAGE", "COMMAND"};
    const unsigned type = zolt::PacketTypeOf(sent.bytes.data());
    std::string text = type < 6 ? kNames[type] : std::to_string(type);
    text += " " + Ip(sent.address);
    if (zolt::PacketFlagsOf(sent.bytes.data()) & zolt::FLAG_ALL) {
        text += " all";
    }
    return text;
}

class Presence : public testing::Test {
protected:
    Presence() : m_clock(kStart), m_engine("me", zolt::Status(zolt::Status::Away, "x"), kPort) {
        m_engine.SetClock(m_clock);
        m_engine.CaptureTransmits();
        m_events.Attach(m_engine);
        m_engine.refreshInterfaces();
        m_engine.processPing();  // the first keep-alive step pings at once
        m_engine.ClearTransmits();
        m_events.Clear();
    }

    void Feed(zolt::HostId from, const Bytes& datagram) {
        m_engine.handleRecvData(SockAddr(from, kPort), datagram.data(), datagram.size());
    }

    void StepAt(time_t offset) {
        m_clock.Set(kStart + offset);
        m_engine.processPing();
    }

    std::vector<std::string> Sent() const {
        std::vector<std::string> lines;
        for (const auto& sent : m_engine.Transmits()) {
            lines.push_back(Describe(sent));
        }
        return lines;
    }

    size_t Asks() const {
        size_t asks = 0;
        for (const auto& line : Sent()) {
            asks += line.rfind("INIT ", 0) == 0 && line.find(" all") != std::string::npos;
        }
        return asks;
    }

    bool Listed(zolt::HostId host) const {
        const auto found = m_engine.hostList().find(host);
        return found != m_engine.hostList().end() && found->second.Announced;
    }

    ManualClock m_clock;
    TestClient m_engine;
    Recorder m_events;
};

// Our answer to its announcement was lost, so it never listed us... or its answer to ours
// was: its next datagram, a PING, brings a unicast request to announce, which it answers.
TEST_F(Presence, AnUnlistedSenderIsAskedToAnnounceOncePerPeriod) {
    Feed(kPeerA, Datagram(zolt::PACKET_PING, ""));
    EXPECT_THAT(Sent(), ElementsAre("INIT 203.0.113.5 all"));
    EXPECT_FALSE(Listed(kPeerA));

    m_engine.ClearTransmits();
    m_clock.Advance(60);
    Feed(kPeerA, Datagram(zolt::PACKET_PING, ""));
    EXPECT_THAT(Sent(), IsEmpty()) << "asked twice within one keep-alive period";
    m_clock.Advance(1);
    Feed(kPeerA, Datagram(zolt::PACKET_PING, ""));
    EXPECT_THAT(Sent(), ElementsAre("INIT 203.0.113.5 all"));

    // Its answer (a unicast INIT) lists it without drawing an answer in turn; only the
    // question what it can do goes to a newly listed peer.
    m_engine.ClearTransmits();
    Feed(kPeerA, Init("alice", To::One));
    EXPECT_TRUE(Listed(kPeerA));
    EXPECT_THAT(Sent(), ElementsAre("COMMAND 203.0.113.5"));
    m_engine.ClearTransmits();
    Feed(kPeerA, Datagram(zolt::PACKET_PING, ""));
    EXPECT_THAT(Sent(), IsEmpty()) << "a listed peer is not asked";
}

// Spoofed senders must not turn the engine into an amplifier.
TEST_F(Presence, AsksAreLimitedToTwentyPerSecondInAll) {
    for (zolt::HostId i = 1; i <= 1000; ++i) {
        if (i % 100 == 0) {
            m_clock.AdvanceMilliseconds(90);  // 1,000 senders within 0.9 s
        }
        Feed(kCrowdBase + i, Datagram(zolt::PACKET_PING, ""));
    }
    EXPECT_EQ(Asks(), 20u);
    m_clock.AdvanceMilliseconds(1000);
    for (zolt::HostId i = 1; i <= 1000; ++i) {
        Feed(kCrowdBase + i, Datagram(zolt::PACKET_PING, ""));
    }
    EXPECT_EQ(Asks(), 40u);
}

// One lost PING leaves a gap of two periods; the peer is asked once before it would expire,
// and its answer keeps it. A peer that answers nothing expires at 75 s as before.
TEST_F(Presence, ASilentPeerIsAskedOnceBeforeItExpires) {
    Feed(kPeerA, Init("alice", To::One));
    Feed(kPeerB, Init("bob", To::One));
    StepAt(65);
    m_engine.ClearTransmits();  // our own PING went out at 61
    StepAt(65);
    EXPECT_THAT(Sent(), IsEmpty());
    StepAt(66);
    EXPECT_THAT(Sent(), ElementsAre("INIT 203.0.113.5 all", "INIT 203.0.113.9 all"));
    StepAt(70);
    EXPECT_EQ(Asks(), 2u) << "asked again before it could answer";

    Feed(kPeerA, Init("alice", To::One));  // A answers; B does not
    StepAt(76);
    EXPECT_TRUE(Listed(kPeerA));
    EXPECT_FALSE(Listed(kPeerB));
    EXPECT_THAT(m_events.LinesStartingWith("HostDisconnect"),
                ElementsAre("HostDisconnect 203.0.113.9 1"));
}

// A sender known only from STATUS or MESSAGE is shown by the window; it must not stay
// "online" for ever once that host has gone, and it becomes a peer when it announces.
TEST_F(Presence, UnannouncedSendersExpireAndBecomePeersWhenTheyAnnounce) {
    Feed(kPeerA, Framed(zolt::Status(zolt::Status::Busy, "ghost")));
    Feed(kPeerB, Framed(zolt::Message("hi")));
    EXPECT_THAT(Sent(), ElementsAre("INIT 203.0.113.5 all", "INIT 203.0.113.9 all"));
    StepAt(40);
    Feed(kPeerB, Init("bob", To::One));
    EXPECT_TRUE(Listed(kPeerB));
    StepAt(75);
    EXPECT_THAT(m_events.LinesStartingWith("HostDisconnect"), IsEmpty());
    StepAt(76);
    EXPECT_THAT(m_events.LinesStartingWith("HostDisconnect"),
                ElementsAre("HostDisconnect 203.0.113.5 1"));
    EXPECT_EQ(m_engine.hostList().count(kPeerA), 0u);
    EXPECT_EQ(m_engine.hostList().at(kPeerB).Name, "bob");
}

// On a LAN of a few peers an announcement is answered at once; on a large one the answers
// are spread over a window that grows with the peers listed (0.2 ms each, at most 0.5 s).
// The capability query to the newcomer goes behind the answer, spread with it.
TEST_F(Presence, AnswersToAnnouncementsAreSpreadOnALargeLan) {
    Feed(kPeerA, Init("alice", To::All));
    EXPECT_THAT(Sent(),
                ElementsAre("INIT 203.0.113.5", "STATUS 203.0.113.5", "COMMAND 203.0.113.5"));

    for (zolt::HostId i = 1; i <= 100; ++i) {
        Feed(kCrowdBase + i, Init("peer", To::One));
    }
    m_engine.ClearTransmits();
    Feed(kPeerB, Init("bob", To::All));
    Feed(kPeerB, Init("bob", To::All));  // a repeat while the answer waits changes nothing
    m_engine.processPing();
    const size_t sentAtOnce = m_engine.Transmits().size();
    m_clock.AdvanceMilliseconds(21);  // 101 listed peers: a window of 20.2 ms
    m_engine.processPing();
    EXPECT_THAT(Sent(),
                ElementsAre("INIT 203.0.113.9", "STATUS 203.0.113.9", "COMMAND 203.0.113.9"));
    // The delay is drawn at random; it is at once only by chance (about 1 in 20,000).
    EXPECT_LE(sentAtOnce, 3u);
}

// A failed send is reported once per address and cause, never as a disconnection; the
// engine carries on and reports the cause again only after it has gone away.
TEST_F(Presence, SendFailuresAreReportedOncePerCauseWhileTheyLast) {
    const zolt::HostId lan = 0xC6336FFF;  // 198.51.111.255, as if it were a LAN of ours
    m_engine.SetOtherNetworks({lan});
    m_engine.refreshInterfaces();
    const std::string failure = "SendError " + Ip(lan) + " " + std::to_string(ENETUNREACH);
    m_engine.FailTransmitsTo(lan, ENETUNREACH);
    StepAt(61);
    StepAt(122);
    EXPECT_EQ(m_events.Count(failure), 1u);
    EXPECT_THAT(m_events.LinesStartingWith("Disconnect"), IsEmpty());

    m_engine.FailTransmitsTo(lan, 0);
    StepAt(183);
    m_engine.FailTransmitsTo(lan, ENETUNREACH);
    StepAt(244);
    EXPECT_EQ(m_events.Count(failure), 2u);
}

TEST_F(Presence, OtherNetworksReceiveEveryDatagramToAll) {
    const zolt::HostId otherLan = 0xC6336FFF;  // 198.51.111.255
    const zolt::HostId farHost = 0xC6336401;   // 198.51.100.1
    m_engine.SetOtherNetworks({otherLan, farHost, otherLan});
    m_engine.refreshInterfaces();
    m_engine.ClearTransmits();
    StepAt(61);
    std::vector<std::string> pings;
    for (const auto& line : Sent()) {
        if (line.rfind("PING", 0) == 0) {
            pings.push_back(line);
        }
    }
    ASSERT_GE(pings.size(), 2u);
    EXPECT_EQ(pings[pings.size() - 2], "PING 198.51.111.255 all");
    EXPECT_EQ(pings.back(), "PING 198.51.100.1 all");
}

// Where "to all" datagrams go, from the interfaces the system lists.
struct FakeInterface {
    const char* name;
    unsigned flags;
    zolt::HostId address;
    zolt::HostId netmask;
    zolt::HostId broadcast;  // 0: none set
};

std::vector<zolt::HostId> TargetsOf(const std::vector<FakeInterface>& interfaces) {
    std::vector<ifaddrs> entries(interfaces.size());
    std::vector<sockaddr_in> addresses(interfaces.size() * 3);
    for (size_t i = 0; i < interfaces.size(); ++i) {
        const FakeInterface& in = interfaces[i];
        sockaddr_in* slots = &addresses[i * 3];
        const zolt::HostId values[3] = {in.address, in.netmask, in.broadcast};
        for (int k = 0; k < 3; ++k) {
            SockAddr(values[k], 0).to(&slots[k]);
        }
        entries[i].ifa_next = i + 1 < interfaces.size() ? &entries[i + 1] : nullptr;
        entries[i].ifa_name = const_cast<char*>(in.name);
        entries[i].ifa_flags = in.flags;
        entries[i].ifa_addr = reinterpret_cast<sockaddr*>(&slots[0]);
        entries[i].ifa_netmask = reinterpret_cast<sockaddr*>(&slots[1]);
        entries[i].ifa_broadaddr = in.broadcast ? reinterpret_cast<sockaddr*>(&slots[2]) : nullptr;
        entries[i].ifa_data = nullptr;
    }
    zolt::LocalInterfaces local;
    local.ReadFrom(entries.empty() ? nullptr : entries.data());
    std::vector<zolt::HostId> targets;
    for (const auto& lan : local.Broadcasts()) {
        targets.push_back(lan.Target);
    }
    return targets;
}

TEST(LocalInterfaces, AnnouncementsGoToEveryLanThatCanCarryThem) {
    const unsigned lan = IFF_UP | IFF_BROADCAST;
    EXPECT_THAT(TargetsOf({}), IsEmpty());
    EXPECT_THAT(TargetsOf({{"lo", IFF_UP | IFF_LOOPBACK, 0x7F000001, 0xFF000000, 0},
                           {"eth0", lan, 0x0A000005, 0xFFFFFF00, 0x0A0000FF},
                           {"wlan0", lan, 0xC0A80107, 0xFFFF0000, 0xC0A8FFFF}}),
                ElementsAre(0x0A0000FFu, 0xC0A8FFFFu));
    // `ip addr add` without `brd +`: no broadcast address set (reported as nothing or as the
    // address itself), derived from the netmask.
    EXPECT_THAT(TargetsOf({{"eth0", lan, 0x0A630203, 0xFFFFFC00, 0}}), ElementsAre(0x0A6303FFu));
    EXPECT_THAT(TargetsOf({{"eth0", lan, 0x0A630203, 0xFFFFFC00, 0x0A630203}}),
                ElementsAre(0x0A6303FFu));
    // Down, not broadcast-capable (a tunnel) and a single-address network carry none.
    EXPECT_THAT(TargetsOf({{"eth1", IFF_BROADCAST, 0x0A000105, 0xFFFFFF00, 0x0A0001FF},
                           {"tun0", IFF_UP | IFF_POINTOPOINT, 0x0A080001, 0xFFFFFF00, 0},
                           {"eth2", lan, 0x0A000205, 0xFFFFFFFF, 0}}),
                IsEmpty());
    // Two addresses on one LAN announce once.
    EXPECT_THAT(TargetsOf({{"eth0", lan, 0x0A000005, 0xFFFFFF00, 0x0A0000FF},
                           {"eth0", lan, 0x0A000006, 0xFFFFFF00, 0}}),
                ElementsAre(0x0A0000FFu));
}

TEST(AskLimiter, BoundsAsksPerHostAndInAll) {
    const auto start = std::chrono::system_clock::from_time_t(kStart);
    zolt::AskLimiter limiter(std::chrono::seconds(61), 3);
    EXPECT_TRUE(limiter.Allow(1, start));
    EXPECT_FALSE(limiter.Allow(1, start + std::chrono::seconds(60)));
    EXPECT_TRUE(limiter.Allow(2, start));
    EXPECT_TRUE(limiter.Allow(3, start));
    EXPECT_FALSE(limiter.Allow(4, start + std::chrono::milliseconds(999)));
    EXPECT_TRUE(limiter.Allow(4, start + std::chrono::seconds(1)));
    EXPECT_TRUE(limiter.Allow(1, start + std::chrono::seconds(61)));
    // What it remembers is bounded by the period: old hosts are forgotten.
    EXPECT_TRUE(limiter.Allow(5, start + std::chrono::seconds(200)));
    EXPECT_EQ(limiter.Remembered(), 1u);
    // A clock set back does not block asking for the time it was set back by.
    EXPECT_TRUE(limiter.Allow(5, start + std::chrono::seconds(100)));
}

}  // namespace
