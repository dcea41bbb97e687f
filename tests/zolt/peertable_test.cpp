// The peer table alone: listing, the caps that keep any sender from growing it without end,
// expiry and asking, and held-back answers.
#include "peertable.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

#include "manualclock.h"
#include "recorder.h"
#include "testclient.h"
#include "testdatagrams.h"
#include "zolt/client.h"

namespace {

using testdatagrams::kPeerA;
using testdatagrams::kPeerB;
using testdatagrams::kStart;
using testing::ElementsAre;
using testing::IsEmpty;

std::vector<zolt::HostId> Hosts(const zolt::PeerTable& table) {
    std::vector<zolt::HostId> hosts;
    for (const auto& entry : table.Hosts()) {
        hosts.push_back(entry.first);
    }
    return hosts;
}

TEST(PeerTable, AnnouncementListsThenUpdatesAndReplacesAStrangerEntry) {
    zolt::PeerTable table(4, 4);
    table.NoteSender(kPeerA, kStart);
    EXPECT_FALSE(table.IsAnnounced(kPeerA));
    EXPECT_EQ(table.Announce(kPeerA, "alice", kStart + 1), zolt::PeerTable::New);
    EXPECT_EQ(table.Announce(kPeerA, "renamed", kStart + 2), zolt::PeerTable::Again);
    ASSERT_TRUE(table.IsAnnounced(kPeerA));
    EXPECT_EQ(table.Find(kPeerA)->Name, "renamed");
    EXPECT_EQ(table.Find(kPeerA)->LastPing, kStart + 2);
    table.Heard(kPeerA, kStart + 3);
    EXPECT_EQ(table.Find(kPeerA)->LastPing, kStart + 3);
    EXPECT_TRUE(table.Remove(kPeerA));
    EXPECT_FALSE(table.Remove(kPeerA));
    EXPECT_THAT(Hosts(table), IsEmpty());
}

// Announcing hosts beyond the cap are counted, not listed; a sender already listed as a
// stranger is not promoted past it either; room made by a goodbye is used again.
TEST(PeerTable, AnnouncedPeersAreCappedAndTheRestCounted) {
    const size_t cap = zolt::Client::MaxListedPeers;
    zolt::PeerTable table(cap, zolt::Client::MaxUnannounced);
    for (zolt::HostId host = 1; host <= cap; ++host) {
        ASSERT_EQ(table.Announce(host, "p", kStart), zolt::PeerTable::New);
    }
    const zolt::HostId stranger = cap + 2;
    table.NoteSender(stranger, kStart);
    EXPECT_EQ(table.Announce(cap + 1, "late", kStart), zolt::PeerTable::Refused);
    EXPECT_EQ(table.Announce(stranger, "late", kStart), zolt::PeerTable::Refused);
    EXPECT_EQ(table.Announce(cap + 1, "late", kStart + 1), zolt::PeerTable::Refused);
    EXPECT_EQ(table.NotListed(), 3u);
    EXPECT_EQ(table.Hosts().size(), cap + 1);  // the stranger stays as it was
    EXPECT_FALSE(table.IsAnnounced(stranger));
    // A peer already listed still announces again.
    EXPECT_EQ(table.Announce(1, "again", kStart + 1), zolt::PeerTable::Again);

    table.Remove(1);
    EXPECT_EQ(table.Announce(cap + 1, "late", kStart + 2), zolt::PeerTable::New);
    table.StartRun();
    EXPECT_EQ(table.NotListed(), 0u);
}

TEST(PeerTable, StrangersAreCappedApartFromAnnouncedPeers) {
    zolt::PeerTable table(1, 2);
    table.NoteSender(1, kStart);
    table.NoteSender(2, kStart);
    table.NoteSender(3, kStart);
    EXPECT_THAT(Hosts(table), ElementsAre(1u, 2u));
    EXPECT_EQ(table.Announce(9, "p", kStart), zolt::PeerTable::New);
    EXPECT_THAT(Hosts(table), ElementsAre(1u, 2u, 9u));
}

// A silent peer is asked once after AskBeforeExpiry seconds and expires after PingTimeout,
// told while still listed; the next due second follows.
TEST(PeerTable, ScanAsksOnceThenExpiresLowestFirst) {
    zolt::PeerTable table(8, 8);
    table.Announce(kPeerB, "b", kStart);
    table.Announce(kPeerA, "a", kStart);
    EXPECT_EQ(table.NextDue(), kStart + zolt::Client::AskBeforeExpiry + 1);

    std::vector<zolt::HostId> expired;
    std::vector<zolt::HostId> asked;
    const auto scan = [&](time_t second) {
        ASSERT_TRUE(table.ScanDue(second));
        table.Scan(
            second,
            [&](zolt::HostId host) {
                EXPECT_NE(table.Find(host), nullptr);
                expired.push_back(host);
            },
            [&](zolt::HostId host) { asked.push_back(host); });
        EXPECT_FALSE(table.ScanDue(second));
    };
    scan(kStart + zolt::Client::AskBeforeExpiry);
    EXPECT_THAT(asked, IsEmpty());
    scan(kStart + zolt::Client::AskBeforeExpiry + 1);
    EXPECT_THAT(asked, ElementsAre(kPeerA, kPeerB));
    EXPECT_EQ(table.NextDue(), kStart + zolt::PingTimeout + 1);
    scan(kStart + zolt::Client::AskBeforeExpiry + 2);
    EXPECT_EQ(asked.size(), 2u);  // once only
    EXPECT_THAT(expired, IsEmpty());
    scan(kStart + zolt::PingTimeout + 1);
    EXPECT_THAT(expired, ElementsAre(kPeerA, kPeerB));
    EXPECT_THAT(Hosts(table), IsEmpty());
}

TEST(PeerTable, HeldAnswersLeaveWhenDueWithTheirQuery) {
    ManualClock clock(kStart);
    zolt::PeerTable table(8, 8);
    // An empty table: the window is too short to hold anything back.
    EXPECT_FALSE(table.HoldAnswer(kPeerA, clock.Now()));
    for (zolt::HostId host = 1; host <= 5; ++host) {
        table.Announce(host, "p", kStart);
    }
    ASSERT_TRUE(table.HoldAnswer(kPeerA, clock.Now()));
    ASSERT_TRUE(table.HoldAnswer(kPeerA, clock.Now()));  // one on its way is enough
    EXPECT_EQ(table.HeldAnswers(), 1u);
    EXPECT_TRUE(table.QueryAfterAnswer(kPeerA));
    EXPECT_FALSE(table.QueryAfterAnswer(kPeerB));
    ASSERT_TRUE(table.NextAnswerDue().has_value());
    EXPECT_LE(*table.NextAnswerDue(), clock.Now() + std::chrono::milliseconds(1));

    std::vector<std::pair<zolt::HostId, bool>> due;
    clock.AdvanceMilliseconds(2);
    table.TakeDueAnswers(clock.Now(),
                         [&](zolt::HostId host, bool query) { due.emplace_back(host, query); });
    EXPECT_THAT(due, ElementsAre(std::make_pair(kPeerA, true)));
    EXPECT_FALSE(table.NextAnswerDue().has_value());
}

}  // namespace

namespace {

// The whole engine: a crowd announcing more addresses than it may list reaches the observers
// only up to the cap, and the diagnostics count the rest.
TEST(PeerCap, AnnouncementsBeyondTheCapReachNoObserverAndAreCounted) {
    ManualClock clock(kStart);
    TestClient engine("me", zolt::Status(), testdatagrams::kPort);
    engine.SetClock(clock);
    engine.CaptureTransmits();
    Recorder events;
    engine.RegisterHostConnectionHandler(&events);
    const auto init = testdatagrams::Init("crowd", testdatagrams::To::One);
    const zolt::HostId first = 0x0A630001;  // 10.99.0.1 onward
    const size_t extra = 3;
    for (zolt::HostId host = first; host < first + zolt::Client::MaxListedPeers + extra; ++host) {
        engine.handleRecvData(SockAddr(host, testdatagrams::kPort), init.data(), init.size());
    }
    EXPECT_EQ(events.LinesStartingWith("HostConnect").size(), zolt::Client::MaxListedPeers);
    EXPECT_EQ(engine.hostList().size(), zolt::Client::MaxListedPeers);
    const zolt::Diagnostics snapshot = engine.collectDiagnostics();
    EXPECT_EQ(snapshot.PeersNotListed, extra);
    EXPECT_EQ(snapshot.Peers.size(), zolt::Client::MaxListedPeers);
}

}  // namespace
