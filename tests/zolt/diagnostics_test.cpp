// The engine's diagnostics without a network: the snapshot of an engine fed datagrams by
// hand, the checks that turn a snapshot into advice, and the reader of the system's drop
// counts.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <netinet/in.h>

#include <cerrno>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "manualclock.h"
#include "testclient.h"
#include "testdatagrams.h"
#include "zolt/capabilities.h"
#include "zolt/command.h"
#include "zolt/commandcodes.h"
#include "zolt/datagram.h"
#include "zolt/message.h"
#include "zolt/networkchecks.h"
#include "zolt/status.h"
#include "zolt/udpdrops.h"

namespace {

using namespace testdatagrams;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

// Builds what a peer would send back to a capability query: a framed Response command that carries
// this host's own encoded capability record under the id given, so the engine can match it to its
// query.
Bytes CapabilityAnswer(uint32_t id) {
    unsigned char record[zolt::Capabilities::kSize];
    zolt::Capabilities::Own().Encode(record);
    zolt::Command answer(zolt::Command::Response, static_cast<int>(id), zolt::kCapabilitiesCommand);
    answer.SetCommandData(record, sizeof record);
    return Framed(answer);
}

class EngineDiagnostics : public testing::Test {
protected:
    // The clock is set before interfaces are refreshed, so any time the engine reads while setting
    // up already comes from m_clock at kStart. Captured transmits are kept for Transmits() and for
    // LastQueryTo.
    EngineDiagnostics() : m_clock(kStart), m_engine("me", zolt::Status(), kPort) {
        m_engine.SetClock(m_clock);
        m_engine.CaptureTransmits();
        m_engine.refreshInterfaces();
    }

    // Hands the bytes to the engine's receive handler as if they had come from host on kPort.
    void Feed(zolt::HostId from, const Bytes& datagram) {
        m_engine.handleRecvData(SockAddr(from, kPort), datagram.data(), datagram.size());
    }

    // The id of the capability query last sent to host; 0 when none went.
    uint32_t LastQueryTo(zolt::HostId host) const {
        // Every captured transmit is scanned in order, so a later capability query to the same
        // host overwrites the id of an earlier one.
        uint32_t id = 0;
        for (const auto& sent : m_engine.Transmits()) {
            if (sent.address == host &&
                zolt::PacketTypeOf(sent.bytes.data()) == zolt::PACKET_COMMAND) {
                // The command is parsed from the bytes after the kHeaderSize-byte frame header,
                // that is, from the datagram's payload alone.
                const zolt::Command command(sent.bytes.data() + zolt::kHeaderSize,
                                            sent.bytes.size() - zolt::kHeaderSize);
                if (command.GetCommand() == zolt::kCapabilitiesCommand) {
                    id = static_cast<uint32_t>(command.GetID());
                }
            }
        }
        return id;
    }

    // Declared before m_engine, so the clock is built before the engine and destroyed after it;
    // the engine never holds a clock that is gone.
    ManualClock m_clock;
    TestClient m_engine;
};

TEST_F(EngineDiagnostics, WithoutARunTheSnapshotIsIdleAndSaysSo) {
    // An engine that never ran still answers a GetDiagnostics call with a full snapshot: Idle, its
    // nick and port, and no open error, socket inode or peers.
    const zolt::Diagnostics snapshot = m_engine.GetDiagnostics(std::chrono::milliseconds(10));
    EXPECT_EQ(snapshot.RunState, zolt::Diagnostics::Idle);
    EXPECT_EQ(snapshot.Nick, "me");
    EXPECT_EQ(snapshot.Port, kPort);
    EXPECT_EQ(snapshot.OpenError, 0);
    EXPECT_EQ(snapshot.SocketInode, 0u);
    EXPECT_THAT(snapshot.Peers, IsEmpty());
}

// What each sender sent, per type and in total, and what it is to us: a listed peer that
// answered the capability query with a line waiting for its receipt, or a sender that
// never announced itself and was asked to.
TEST_F(EngineDiagnostics, CountsTrafficPerTypeAndPerSender) {
    // Timeline: alice's INIT at kStart, then her STATUS and capability answer at kStart+3, then
    // bob's message and the garbage at kStart+5. That gives alice LastHeard kStart+3 and the
    // engine LastHeardAny kStart+5.
    Feed(kPeerA, Init("alice", To::All));
    m_clock.Advance(3);
    Feed(kPeerA, Framed(zolt::Status(zolt::Status::Away, "lunch")));
    // The query id is read after alice's INIT has been fed, so the answer carries the id of the
    // query the engine sent her and she is marked Capable.
    Feed(kPeerA, CapabilityAnswer(LastQueryTo(kPeerA)));
    // No receipt is ever fed for this line, so it stays outstanding and alice shows
    // ReceiptsOutstanding 1.
    ASSERT_EQ(m_engine.sendLine("hello", kPeerA).size(), 1u);
    m_clock.Advance(2);
    Feed(kPeerB, Framed(zolt::Message("who am I?")));
    // These bytes are not a framed datagram. They count only in Invalid: not in In.Total(), which
    // is 4, and not in bob's Datagrams, which is 1.
    const Bytes garbage = {'n', 'o', 't', ' ', 'o', 'u', 'r', 's'};
    Feed(kPeerB, garbage);

    const zolt::Diagnostics snapshot = m_engine.collectDiagnostics();
    EXPECT_EQ(snapshot.RunState, zolt::Diagnostics::Running);
    EXPECT_EQ(snapshot.In.Count[zolt::PACKET_INIT], 1u);
    EXPECT_EQ(snapshot.In.Count[zolt::PACKET_STATUS], 1u);
    EXPECT_EQ(snapshot.In.Count[zolt::PACKET_MESSAGE], 1u);
    EXPECT_EQ(snapshot.In.Count[zolt::PACKET_COMMAND], 1u);
    EXPECT_EQ(snapshot.In.Total(), 4u);
    EXPECT_EQ(snapshot.Invalid, 1u);
    // Out counts every captured transmit, the engine's own queries and asks included, so it is
    // compared with the capture and not with a fixed number.
    EXPECT_EQ(snapshot.Out.Total(), m_engine.Transmits().size());
    EXPECT_EQ(snapshot.SendFailures, 0u);
    EXPECT_EQ(snapshot.LastHeardAny, kStart + 5);

    ASSERT_EQ(snapshot.Peers.size(), 1u);
    const zolt::PeerDiagnostics& alice = snapshot.Peers[0];
    EXPECT_EQ(alice.Address, kPeerA);
    EXPECT_EQ(alice.Nick, "alice");
    EXPECT_EQ(alice.Presence, zolt::Status::Away);
    EXPECT_EQ(alice.FirstSeen, kStart);
    EXPECT_EQ(alice.LastHeard, kStart + 3);
    EXPECT_EQ(alice.Datagrams, 3u);
    EXPECT_TRUE(alice.Capable);
    EXPECT_EQ(alice.ReceiptsOutstanding, 1u);
    EXPECT_FALSE(alice.Asked);

    ASSERT_EQ(snapshot.Unlisted.size(), 1u);
    EXPECT_EQ(snapshot.Unlisted[0].Address, kPeerB);
    EXPECT_EQ(snapshot.Unlisted[0].LastHeard, kStart + 5);
    EXPECT_EQ(snapshot.Unlisted[0].LastAsked, kStart + 5) << "an unlisted sender is asked";
    EXPECT_EQ(snapshot.Unlisted[0].Datagrams, 1u);
}

TEST_F(EngineDiagnostics, FailedSendsAreCountedAndSilentSendersLeaveTheUnlisted) {
    // Every transmit to bob fails with EPERM. The engine's request that bob announce himself is
    // such a transmit, and it shows up as the one send failure.
    m_engine.FailTransmitsTo(kPeerB, EPERM);
    Feed(kPeerB, Framed(zolt::Message("hi")));  // asked to announce: the ask fails
    zolt::Diagnostics snapshot = m_engine.collectDiagnostics();
    EXPECT_EQ(snapshot.SendFailures, 1u);
    EXPECT_EQ(snapshot.Unlisted.size(), 1u);

    // Once more than PingTimeout has passed without a word from bob, the next snapshot no longer
    // lists him as unlisted.
    m_clock.Advance(zolt::PingTimeout + 1);
    snapshot = m_engine.collectDiagnostics();
    EXPECT_THAT(snapshot.Unlisted, IsEmpty());
}

// Checks ------------------------------------------------------------------------------

const unsigned short kCheckPort = 8989;
// A fixed "now". Healthy() and the cases give every other time relative to it, so silence is just
// kNow minus LastHeardAny.
const time_t kNow = 1700001000;

// Only the last two fields vary between cases: whether a broadcast went out on the interface, and
// the errno it got (0 when it went through).
zolt::InterfaceDiagnostics Lan(bool sent, int error) {
    return zolt::InterfaceDiagnostics{"eth0", 0x0A630005, 0xFFFFFF00, 0x0A6300FF, sent, error};
}

// A running engine that is fine: a LAN it sends to and a peer heard just now.
zolt::Diagnostics Healthy() {
    // A run that started 1000 s ago, heard someone 1 s ago and broadcast on one interface without
    // error. Each case changes only what it tests.
    zolt::Diagnostics snapshot;
    snapshot.RunState = zolt::Diagnostics::Running;
    snapshot.Port = kCheckPort;
    snapshot.Now = kNow;
    snapshot.RunStarted = kNow - 1000;
    snapshot.LastHeardAny = kNow - 1;
    snapshot.Interfaces = {Lan(true, 0)};
    return snapshot;
}

// change edits the Healthy() snapshot and an empty history before the check runs. expected lists
// the kinds of finding in the order they must come, and remedyMentions need only appear in the
// first finding's remedy.
struct CheckCase {
    const char* name;
    std::function<void(zolt::Diagnostics&, zolt::CheckHistory&)> change;
    std::vector<zolt::Finding::Kind> expected;
    const char* remedyMentions;  // in the first finding's remedy
};

// Lets gtest print a failing case by its name.
std::ostream& operator<<(std::ostream& os, const CheckCase& c) {
    return os << c.name;
}

class NetworkCheck : public testing::TestWithParam<CheckCase> {};

// Every finding must explain both the problem and the remedy. The substring check runs only when
// there is at least one finding, so Healthy-like cases pass "".
TEST_P(NetworkCheck, FindsWhatTheSnapshotShows) {
    zolt::Diagnostics snapshot = Healthy();
    zolt::CheckHistory history;
    GetParam().change(snapshot, history);
    // Period 61 s: silence becomes a finding at two periods, 122 s. The case at 121 s yields
    // nothing and the one at 122 s yields Silence.
    const std::vector<zolt::Finding> findings = zolt::CheckNetwork(snapshot, history, 61);
    std::vector<zolt::Finding::Kind> kinds;
    for (const zolt::Finding& finding : findings) {
        kinds.push_back(finding.What);
        EXPECT_FALSE(finding.Problem.empty());
        EXPECT_FALSE(finding.Remedy.empty());
    }
    EXPECT_EQ(kinds, GetParam().expected);
    if (!findings.empty()) {
        EXPECT_THAT(findings[0].Remedy, HasSubstr(GetParam().remedyMentions));
    }
}

using K = zolt::Finding::Kind;
using D = zolt::Diagnostics;
using H = zolt::CheckHistory;

INSTANTIATE_TEST_SUITE_P(
    Cases, NetworkCheck,
    testing::Values(
        CheckCase{"Healthy", [](D&, H&) {}, {}, ""},
        CheckCase{"PortTaken",
                  [](D& d, H&) {
                      // Starts again from a default snapshot, which the idle case shows raises
                      // nothing on its own. Only the port and EADDRINUSE are set, and the remedy
                      // names that port.
                      d = D();
                      d.Port = kCheckPort;
                      d.OpenError = EADDRINUSE;
                  },
                  {K::PortTaken},
                  "sport = :8989"},
        CheckCase{"OtherOpenError",
                  [](D& d, H&) {
                      d = D();
                      d.OpenError = EACCES;
                  },
                  {K::OpenFailed},
                  "connect again"},
        CheckCase{"IdleWithoutErrorIsNoProblem", [](D& d, H&) { d = D(); }, {}, ""},
        CheckCase{"NoBroadcastInterface",
                  [](D& d, H&) {
                      // No interface to broadcast on, and not a word heard in 5 s since the start.
                      // That is well under 122 s, so NoBroadcast is the only finding.
                      d.Interfaces.clear();
                      d.LastHeardAny = 0;
                      d.RunStarted = kNow - 5;
                  },
                  {K::NoBroadcast},
                  "Other networks"},
        CheckCase{"EverySendFailing",
                  [](D& d, H&) {
                      // Of the interfaces, one failed and one sent nothing, and the other network
                      // failed too. Nothing reached its target, so the sends count as failing.
                      d.Interfaces = {Lan(true, ENETUNREACH), Lan(false, 0)};
                      d.OtherNetworks = {Lan(true, EPERM)};
                  },
                  {K::SendsFailing},
                  "nft list ruleset"},
        CheckCase{"OneTargetStillReached",
                  [](D& d, H&) {
                      // A single interface that sent without error is enough to keep SendsFailing
                      // away, even while another fails.
                      d.Interfaces = {Lan(true, ENETUNREACH), Lan(true, 0)};
                  },
                  {},
                  ""},
        CheckCase{"NothingSentYet", [](D& d, H&) { d.Interfaces = {Lan(false, 0)}; }, {}, ""},
        CheckCase{
            "SilentJustUnderTwoPeriods", [](D& d, H&) { d.LastHeardAny = kNow - 121; }, {}, ""},
        CheckCase{"SilentTwoPeriods",
                  [](D& d, H&) { d.LastHeardAny = kNow - 122; },
                  {K::Silence},
                  "firewall may be dropping UDP port 8989: check `nft list ruleset` or "
                  "`ufw status`"},
        CheckCase{"NeverHeardSinceTheStartTwoPeriodsAgo",
                  [](D& d, H&) {
                      // Never heard at all, so silence is measured from RunStarted: 122 s, which
                      // is two 61 s periods.
                      d.LastHeardAny = 0;
                      d.RunStarted = kNow - 122;
                  },
                  {K::Silence},
                  "firewall"},
        CheckCase{"NeverHeardButJustStarted",
                  [](D& d, H&) {
                      // 30 s since the start is under two periods, so there is no silence yet.
                      d.LastHeardAny = 0;
                      d.RunStarted = kNow - 30;
                  },
                  {},
                  ""},
        CheckCase{"SilenceIsNotCheckedWhenIdle",
                  [](D& d, H&) { d.RunState = zolt::Diagnostics::Idle; },
                  {},
                  ""},
        CheckCase{"DropsGrowing",
                  [](D&, H& h) {
                      // The kernel's drop count grew from 10 to 250 between two checks, which
                      // gives KernelDrops.
                      h.DropsBefore = 10;
                      h.DropsNow = 250;
                  },
                  {K::KernelDrops},
                  "sysctl -w net.core.rmem_max=8388608"},
        CheckCase{"DropsSteady",
                  [](D&, H& h) {
                      // The same count both times means nothing was dropped in between.
                      h.DropsBefore = 250;
                      h.DropsNow = 250;
                  },
                  {},
                  ""},
        CheckCase{"DropsUnknownBefore", [](D&, H& h) { h.DropsNow = 250; }, {}, ""},
        CheckCase{"BusyEngineSaysOnlyThat",
                  [](D& d, H& h) {
                      // A busy engine yields only NotResponding. The growing drops, which would
                      // otherwise be reported, are left out.
                      d.RunState = zolt::Diagnostics::Busy;
                      h.DropsBefore = 1;
                      h.DropsNow = 2;
                  },
                  {K::NotResponding},
                  "again"},
        CheckCase{"SeveralAtOnceInOrder",
                  [](D& d, H& h) {
                      // Three problems at once come in a fixed order: sends, then silence (500 s
                      // is over 122 s), then drops.
                      d.Interfaces = {Lan(true, EPERM)};
                      d.LastHeardAny = kNow - 500;
                      h.DropsBefore = 0;
                      h.DropsNow = 1;
                  },
                  {K::SendsFailing, K::Silence, K::KernelDrops},
                  "firewall"}),
    [](const testing::TestParamInfo<CheckCase>& info) { return std::string(info.param.name); });

// Heard 3 s ago. With a 61 s period that is fine; with a 1 s period, 3 s is past two periods and
// gives Silence.
TEST(NetworkCheckPeriod, IsAParameter) {
    zolt::Diagnostics snapshot = Healthy();
    snapshot.LastHeardAny = kNow - 3;
    EXPECT_THAT(zolt::CheckNetwork(snapshot, {}, 61), IsEmpty());
    ASSERT_EQ(zolt::CheckNetwork(snapshot, {}, 1).size(), 1u);
    EXPECT_EQ(zolt::CheckNetwork(snapshot, {}, 1)[0].What, zolt::Finding::Silence);
}

// /proc/net/udp --------------------------------------------------------------------------

const char* const kProcNetUdp =
    "   sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  "
    "timeout inode ref pointer drops            \n"
    "  235: 3500007F:0035 00000000:0000 07 00000000:00000000 00:00000000 00000000   102        "
    "0 18321 2 0000000000000000 0         \n"
    " 1204: 00000000:231D 00000000:0000 07 00000000:00000000 00:00000000 00000000     0        "
    "0 774412 2 0000000000000000 4127      \n"
    " 1300: 0100000A:231D 00000000:0000 07 00000000:00000000 00:00000000 00000000     0        "
    "0 774999 2 0000000000000000 3         \n";

// With inode 0 the line is found by port. expected is nullopt when no line matches or its drops
// column cannot be read.
struct DropsCase {
    const char* name;
    std::string text;
    unsigned long inode;
    unsigned short port;
    std::optional<uint64_t> expected;
};

// Lets gtest print a failing case by its name.
std::ostream& operator<<(std::ostream& os, const DropsCase& c) {
    return os << c.name;
}

class UdpDrops : public testing::TestWithParam<DropsCase> {};

// Parses the given table text, not the host's own file.
TEST_P(UdpDrops, AreReadFromTheSocketsLine) {
    EXPECT_EQ(zolt::UdpDropsFromText(GetParam().text, GetParam().inode, GetParam().port),
              GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UdpDrops,
    testing::Values(
        DropsCase{"ByInode", kProcNetUdp, 774999, 0, 3},
        DropsCase{"InodeWinsOverPort", kProcNetUdp, 774412, 53, 4127},
        DropsCase{"ByPortFirstMatch", kProcNetUdp, 0, 8989, 4127},
        DropsCase{"OtherPort", kProcNetUdp, 0, 53, 0},
        DropsCase{"UnknownInode", kProcNetUdp, 1, 8989, std::nullopt},
        DropsCase{"UnknownPort", kProcNetUdp, 0, 9999, std::nullopt},
        DropsCase{"HeaderOnly",
                  "   sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   "
                  "uid  timeout inode ref pointer drops\n",
                  0, 8989, std::nullopt},
        DropsCase{"CutShortLine",
                  "header\n 1204: 00000000:231D 00000000:0000 07 00000000:00000000 "
                  "00:00000000 00000000 0 0 774412\n",
                  774412, 0, std::nullopt},
        DropsCase{"DropsNotANumber",
                  "header\n 1204: 00000000:231D 00000000:0000 07 00000000:00000000 "
                  "00:00000000 00000000 0 0 774412 2 0000000000000000 many\n",
                  774412, 0, std::nullopt},
        DropsCase{"Empty", "", 0, 8989, std::nullopt}),
    [](const testing::TestParamInfo<DropsCase>& info) { return std::string(info.param.name); });

// Binds a socket so the system picks its port, then reads that port back. ReadUdpDrops, asked by
// port alone, finds the live socket and reports no drops yet.
TEST(UdpDropsOfThisHost, AreReadForAnOpenSocket) {
    SockUDP socket(0);
    sockaddr_in bound{};
    socklen_t length = sizeof bound;
    // getsockname fills a sockaddr_in through the generic sockaddr pointer, as the sockets API
    // expects.
    ASSERT_EQ(getsockname(socket.sock(), reinterpret_cast<sockaddr*>(&bound), &length), 0);
    EXPECT_EQ(zolt::ReadUdpDrops(0, ntohs(bound.sin_port)), std::optional<uint64_t>(0));
}

}  // namespace
