// The engine's diagnostics on running engines inside a private test network: what a user
// sees when a peer is missing, and the advice the checks give for it. Needs root; skipped
// without it.
#include <sys/socket.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "enginepeer.h"
#include "sharednetworksuite.h"
#include "testnetwork.h"
#include "zolt/connectiondatahandler.h"
#include "zolt/datagram.h"
#include "zolt/message.h"
#include "zolt/networkchecks.h"
#include "zolt/udpdrops.h"

namespace {

using std::chrono::milliseconds;
using testing::Contains;
using testing::Field;
using testing::IsEmpty;

const milliseconds kSnapshotWait(1000);

std::vector<zolt::Finding::Kind> Kinds(const std::vector<zolt::Finding>& findings) {
    std::vector<zolt::Finding::Kind> kinds;
    for (const zolt::Finding& finding : findings) {
        kinds.push_back(finding.What);
    }
    return kinds;
}

// The drops of a socket as seen from inside its namespace.
std::optional<uint64_t> DropsIn(const std::string& ns, unsigned long inode) {
    std::optional<uint64_t> drops;
    std::thread reader([&] {
        EnterNamespace(ns);
        drops = zolt::ReadUdpDrops(inode, 0);
    });
    reader.join();
    return drops;
}

// Holds the engine's loop inside its first datagram from one sender until released, as an
// engine busy with other work would: meanwhile its socket's queue fills.
class LoopHolder : public zolt::ConnectionDataHandler {
public:
    explicit LoopHolder(zolt::HostId from) : m_from(from) {}

    void HandleRecvData(zolt::HostId host, const unsigned char*, size_t) override {
        std::unique_lock<std::mutex> lock(m_lock);
        if (host != m_from || m_held) {
            return;
        }
        m_held = true;
        m_changed.notify_all();
        m_changed.wait_for(lock, kWait, [this] { return m_released; });
    }
    void HandleSendData(zolt::HostId, const unsigned char*, size_t) override {}

    bool WaitHeld() {
        std::unique_lock<std::mutex> lock(m_lock);
        return m_changed.wait_for(lock, kWait, [this] { return m_held; });
    }
    void Release() {
        std::lock_guard<std::mutex> lock(m_lock);
        m_released = true;
        m_changed.notify_all();
    }

private:
    zolt::HostId m_from;
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_held = false;      // guarded by m_lock
    bool m_released = false;  // guarded by m_lock
};

class DiagnosticsNetwork : public SharedNetworkSuite {
protected:
    std::unique_ptr<EnginePeer> MakePeer(int i, const std::string& name) {
        return std::make_unique<EnginePeer>(Network().Namespace(i), name, Network().Address(i),
                                            kPort);
    }

    // Waits until a's snapshot lists b as a peer that answered the capability query.
    static zolt::Diagnostics WaitListedCapable(EnginePeer& a, const EnginePeer& b) {
        zolt::Diagnostics snapshot;
        PollUntil(
            [&] {
                snapshot = a.Engine().GetDiagnostics(kSnapshotWait);
                return std::any_of(snapshot.Peers.begin(), snapshot.Peers.end(),
                                   [&](const zolt::PeerDiagnostics& peer) {
                                       return peer.Address == b.Address() && peer.Capable;
                                   });
            },
            kWait);
        return snapshot;
    }
};

TEST_F(DiagnosticsNetwork, SnapshotShowsTheLanThePeerAndTheSocket) {
    auto alice = StartPeer(1, "alice");
    auto bob = StartPeer(2, "bob");
    const zolt::Diagnostics snapshot = WaitListedCapable(*alice, *bob);

    EXPECT_EQ(snapshot.RunState, zolt::Diagnostics::Running);
    EXPECT_EQ(snapshot.Nick, "alice");
    EXPECT_EQ(snapshot.Port, kPort);
    EXPECT_GT(snapshot.ReceiveBuffer, 0);
    ASSERT_EQ(snapshot.Interfaces.size(), 1u);
    const zolt::InterfaceDiagnostics& lan = snapshot.Interfaces[0];
    EXPECT_EQ(lan.Name, "eth0");
    EXPECT_EQ(lan.Address, alice->Address());
    EXPECT_EQ(lan.Netmask, 0xFFFFFF00u);
    EXPECT_EQ(lan.Broadcast, alice->Address() | 0xFFu);
    EXPECT_TRUE(lan.Sent);
    EXPECT_EQ(lan.LastSendError, 0);

    ASSERT_EQ(snapshot.Peers.size(), 1u);
    const zolt::PeerDiagnostics& peer = snapshot.Peers[0];
    EXPECT_EQ(peer.Nick, "bob");
    EXPECT_GE(peer.Datagrams, 2u) << "its INIT and STATUS at least";
    EXPECT_LE(peer.FirstSeen, peer.LastHeard);
    EXPECT_EQ(peer.ReceiptsOutstanding, 0u);
    EXPECT_THAT(snapshot.Unlisted, IsEmpty());
    EXPECT_GE(snapshot.In.Count[zolt::PACKET_INIT], 1u);
    EXPECT_GE(snapshot.Out.Count[zolt::PACKET_INIT], 1u);
    EXPECT_EQ(snapshot.Invalid, 0u);

    ASSERT_NE(snapshot.SocketInode, 0u);
    EXPECT_EQ(DropsIn(alice->Namespace(), snapshot.SocketInode), std::optional<uint64_t>(0));
    EXPECT_THAT(zolt::CheckNetwork(snapshot, {}), IsEmpty());

    alice->Stop(kWait);
    EXPECT_EQ(alice->Engine().GetDiagnostics(kSnapshotWait).RunState, zolt::Diagnostics::Idle);
}

// A host whose only interface is loopback: the engine runs, but nobody hears it.
TEST_F(DiagnosticsNetwork, NoBroadcastInterfaceIsFound) {
    const std::string lonely = Network().AddNamespace("nobrd");
    EnginePeer peer(lonely, "alone", 0, kPort);
    peer.StartConnect();
    ASSERT_TRUE(PollUntil([&] { return peer.Engine().IsConnected(); }, kWait));
    const zolt::Diagnostics snapshot = peer.Engine().GetDiagnostics(kSnapshotWait);
    EXPECT_EQ(snapshot.RunState, zolt::Diagnostics::Running);
    EXPECT_THAT(snapshot.Interfaces, IsEmpty());
    EXPECT_THAT(Kinds(zolt::CheckNetwork(snapshot, {})), Contains(zolt::Finding::NoBroadcast));
}

TEST_F(DiagnosticsNetwork, PortTakenByAnotherProgramIsFound) {
    auto holder = OpenSocketIn(Network().Namespace(3), kPort);
    auto blocked = MakePeer(3, "blocked");
    blocked->StartConnect();
    ASSERT_TRUE(blocked->WaitIdle(kWait));
    const zolt::Diagnostics snapshot = blocked->Engine().GetDiagnostics(kSnapshotWait);
    EXPECT_EQ(snapshot.RunState, zolt::Diagnostics::Idle);
    EXPECT_EQ(snapshot.OpenError, EADDRINUSE);
    const auto findings = zolt::CheckNetwork(snapshot, {});
    ASSERT_EQ(Kinds(findings), std::vector<zolt::Finding::Kind>{zolt::Finding::PortTaken});
    EXPECT_THAT(findings[0].Problem, testing::HasSubstr("8989"));
}

// Bob's datagrams stop reaching Alice, as behind a firewall that drops them: after two
// keep-alive periods (shortened here to a second) the check names the firewall.
TEST_F(DiagnosticsNetwork, SilenceOfEveryoneIsFoundAfterTwoPeriods) {
    auto alice = StartPeer(1, "alice");
    auto bob = StartPeer(2, "bob");
    WaitListedCapable(*alice, *bob);
    // Bob falls silent but for one last MESSAGE, which he sends himself: it leaves his socket
    // behind everything he sent before the rule, so once Alice has it nothing of his is still
    // on its way.
    bob->Engine().DropTransmits([](zolt::HostId, const unsigned char* datagram, size_t) {
        return zolt::PacketTypeOf(datagram) != zolt::PACKET_MESSAGE;
    });
    ASSERT_TRUE(bob->Engine().Send(zolt::Message("last"), alice->Address()));
    ASSERT_TRUE(alice->Events().WaitFor("Message " + Ip(bob->Address()) + " last", kWait));
    const time_t heard = alice->Engine().GetDiagnostics(kSnapshotWait).LastHeardAny;

    zolt::Diagnostics snapshot;
    ASSERT_TRUE(PollUntil(
        [&] {
            snapshot = alice->Engine().GetDiagnostics(kSnapshotWait);
            return snapshot.Now >= heard + 2;
        },
        kWait));
    EXPECT_EQ(snapshot.LastHeardAny, heard) << "nothing more came from bob";
    const auto findings = zolt::CheckNetwork(snapshot, {}, 1);
    ASSERT_EQ(Kinds(findings), std::vector<zolt::Finding::Kind>{zolt::Finding::Silence});
    EXPECT_THAT(findings[0].Remedy, testing::HasSubstr("nft list ruleset"));
    EXPECT_THAT(zolt::CheckNetwork(snapshot, {}), IsEmpty()) << "within the real periods";
}

// A flood into a small receive buffer while the loop is held: the system drops what does
// not fit, the drop count shows it, the check names the buffer, and the held loop answers
// no snapshot request but the bounded wait returns all the same.
TEST_F(DiagnosticsNetwork, KernelDropsUnderAFloodAreFound) {
    auto alice = MakePeer(1, "alice");
    const zolt::HostId flooder = Network().Address(3);
    LoopHolder holder(flooder);
    alice->Engine().RegisterConnectionDataHandler(&holder);
    alice->StartConnect();
    ASSERT_TRUE(PollUntil([&] { return alice->Engine().GetHost() != 0; }, kWait));
    const int small = 1024;
    ASSERT_EQ(
        setsockopt(alice->Engine().socketDescriptor(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small),
        0);
    const zolt::Diagnostics before = alice->Engine().GetDiagnostics(kSnapshotWait);
    const std::optional<uint64_t> dropsBefore = DropsIn(alice->Namespace(), before.SocketInode);
    ASSERT_TRUE(dropsBefore);

    auto source = OpenSocketIn(Network().Namespace(3), 0);
    const auto ping = zolt::FrameRaw(zolt::PACKET_PING, nullptr, 0, alice->Address());
    source->SendTo(ping->Raw(), ping->Size(), SockAddr(alice->Address(), kPort));
    ASSERT_TRUE(holder.WaitHeld());
    for (int i = 0; i < 500; ++i) {
        source->SendTo(ping->Raw(), ping->Size(), SockAddr(alice->Address(), kPort));
    }
    EXPECT_EQ(alice->Engine().GetDiagnostics(milliseconds(50)).RunState, zolt::Diagnostics::Busy);
    zolt::CheckHistory history{dropsBefore, DropsIn(alice->Namespace(), before.SocketInode)};
    holder.Release();

    ASSERT_TRUE(history.DropsNow);
    EXPECT_GT(*history.DropsNow, *dropsBefore);
    const zolt::Diagnostics after = alice->Engine().GetDiagnostics(kSnapshotWait);
    EXPECT_EQ(after.RunState, zolt::Diagnostics::Running);
    EXPECT_LT(after.In.Count[zolt::PACKET_PING], 501u);
    EXPECT_THAT(Kinds(zolt::CheckNetwork(after, history)), Contains(zolt::Finding::KernelDrops));
    alice->Stop(kWait);
    alice->Engine().RemoveConnectionDataHandler(&holder);
}

}  // namespace
