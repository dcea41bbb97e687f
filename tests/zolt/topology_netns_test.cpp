// Engines on networks shaped like real ones: LANs without a default route, hosts on two
// LANs, a LAN that appears while the engine runs, and peers beyond a router. Each test
// builds its own private network (namespaces of the prefix zn<pid>), removed again with the
// fixture whatever happened. Needs root; skipped without it.
#include <netinet/in.h>
#include <sys/socket.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "enginepeer.h"
#include "manualclock.h"
#include "polluntil.h"
#include "testnetwork.h"
#include "zolt/datagram.h"
#include "zolt/status.h"

namespace {

using std::chrono::milliseconds;
using testing::Contains;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::Not;

const unsigned short kPort = 8989;
const milliseconds kWait(5000);
const time_t kStart = 1700000000;
const char* const kBroadcast = "255.255.255.255";
// The size of every INIT: header, name field and key field.
const size_t kInitSize = 296;

std::string Connected(zolt::HostId host, const std::string& name) {
    return "HostConnect " + Ip(host) + " " + name;
}

// Everything an engine reported, for the message of a failed wait.
std::string History(EnginePeer& peer) {
    std::string text = "\nwhat " + peer.Engine().GetName() + " saw:";
    for (const std::string& line : peer.Events().Lines()) {
        text += "\n  " + line;
    }
    return text;
}

// Size of the STATUS datagram a peer made by MakePeer sends.
std::string StatusSize(const std::string& name) {
    return std::to_string(zolt::kHeaderSize + 1 + name.size() + 5);
}

// A recorded line about host.
testing::Matcher<std::string> Mentions(zolt::HostId host) {
    return testing::HasSubstr(" " + Ip(host) + " ");
}

std::string Received(zolt::HostId host, unsigned type, size_t size) {
    return "RecvData " + Ip(host) + " " + std::to_string(type) + " " + std::to_string(size);
}

// An INIT as a peer sends it, with name in its name field.
std::unique_ptr<zolt::RawPacket> Init(const std::string& name, zolt::HostId dest) {
    std::vector<unsigned char> payload(kInitSize - zolt::kHeaderSize, 0);
    std::copy(name.begin(), name.end(), payload.begin());
    return zolt::FrameRaw(zolt::PACKET_INIT, payload.data(), payload.size(), dest);
}

// Wakes a running loop after its clock was moved: a datagram of a type nobody knows, sent
// from the engine's own namespace (the engine then asks that sender, its own address, to
// announce itself, which it ignores as its own datagram).
class Waker {
public:
    explicit Waker(const EnginePeer& peer)
        : m_socket(OpenSocketIn(peer.Namespace(), 0)), m_to(peer.Address(), kPort) {}

    void Nudge() { m_socket->SendTo(m_nudge->Raw(), m_nudge->Size(), m_to); }

private:
    std::unique_ptr<SockUDP> m_socket;
    SockAddr m_to;
    std::unique_ptr<zolt::RawPacket> m_nudge = zolt::FrameRaw(9, nullptr, 0, 1);
};

class Topology : public testing::Test {
protected:
    void SetUp() override {
        if (!TestNetwork::Allowed()) {
            GTEST_SKIP() << "network namespaces need root";
        }
    }

    // LAN 1 with the namespaces 1..count on it, each with a default route through eth0.
    TestNetwork& Build(int count) {
        m_network = std::make_unique<TestNetwork>("zn", count);
        return *m_network;
    }

    // An engine in namespace ns, where it holds address (the one its peers see on the
    // first LAN it is on), not yet connected.
    static std::unique_ptr<EnginePeer> MakePeer(const std::string& ns, zolt::HostId address,
                                                const std::string& name) {
        auto peer = std::make_unique<EnginePeer>(ns, name, address, kPort);
        peer->Engine().SetStatus(zolt::Status(zolt::Status::Available, name + " here"));
        return peer;
    }

    // Connects and waits until the announcement has left and come back: the engine then
    // runs its loop.
    static void Connect(EnginePeer& peer) {
        const std::string status =
            std::string("SendData ") + kBroadcast + " 3 " +
            std::to_string(zolt::kHeaderSize + peer.Engine().GetStatus().size());
        const size_t before = peer.Events().Count(status);
        peer.StartConnect();
        ASSERT_TRUE(peer.Events().WaitFor(status, kWait, before + 1))
            << "the announcement's STATUS never left " << peer.Namespace();
        ASSERT_TRUE(PollUntil([&] { return peer.Engine().GetHost() != 0; }, kWait))
            << "the engine in " << peer.Namespace() << " never heard its own INIT";
    }

    static std::unique_ptr<EnginePeer> StartPeer(const std::string& ns, zolt::HostId address,
                                                 const std::string& name) {
        auto peer = MakePeer(ns, address, name);
        Connect(*peer);
        return peer;
    }

    static void Stop(EnginePeer& peer) {
        ASSERT_TRUE(peer.Stop(kWait)) << "the loop ignored Disconnect";
    }

private:
    std::unique_ptr<TestNetwork> m_network;  // outlives the engines of the test body
};

// A LAN whose hosts have no default route has no route for 255.255.255.255; announcements,
// keep-alives and goodbyes still reach it through its own broadcast address, and no send fails.
TEST_F(Topology, LanWithoutDefaultRoute) {
    TestNetwork& net = Build(2);
    net.RemoveDefaultRoute(net.Namespace(1));
    net.RemoveDefaultRoute(net.Namespace(2));
    {
        // The network is as meant: the all-ones broadcast cannot leave.
        auto plain = OpenSocketIn(net.Namespace(1), 0);
        const int enable = 1;
        plain->SetOpt(SOL_SOCKET, SO_BROADCAST, &enable, sizeof enable);
        const auto ping = zolt::FrameRaw(zolt::PACKET_PING, nullptr, 0, 0);
        try {
            plain->SendTo(ping->Raw(), ping->Size(), SockAddr(kBroadcast, kPort));
            ADD_FAILURE() << "255.255.255.255 still has a route";
        } catch (const SockException& failure) {
            EXPECT_EQ(failure.code(), ENETUNREACH);
        }
    }

    ManualClock clockA(kStart);
    auto a = MakePeer(net.Namespace(1), net.Address(1), "alice");
    a->RunInside([&] { a->Engine().SetClock(clockA); });
    auto b = StartPeer(net.Namespace(2), net.Address(2), "bob");
    Connect(*a);
    ASSERT_TRUE(b->Events().WaitFor(Connected(a->Address(), "alice"), kWait))
        << "bob never heard alice's INIT";
    ASSERT_TRUE(b->Events().WaitFor("Status " + Ip(a->Address()) + " 1 alice here", kWait))
        << "bob never heard alice's STATUS";
    ASSERT_TRUE(a->Events().WaitFor(Connected(b->Address(), "bob"), kWait))
        << "alice never heard bob's answer";

    Waker wakeA(*a);
    clockA.Advance(zolt::PingTime + 1);
    wakeA.Nudge();
    ASSERT_TRUE(b->Events().WaitFor(Received(a->Address(), zolt::PACKET_PING, 8), kWait))
        << "bob never heard alice's PING";

    Stop(*a);
    ASSERT_TRUE(b->Events().WaitFor("HostDisconnect " + Ip(a->Address()) + " 0", kWait))
        << "bob never heard alice's BYE";
    Stop(*b);
    EXPECT_THAT(a->Events().LinesStartingWith("SendError"), IsEmpty());
    EXPECT_THAT(b->Events().LinesStartingWith("SendError"), IsEmpty());
}

// A host on two LANs announces on each from its address there and is listed on both; it
// lists the peers of both, while the two LANs stay apart.
TEST_F(Topology, HostOnTwoLans) {
    TestNetwork& net = Build(2);
    net.AddLan(2);
    net.Attach(net.Namespace(2), 2, "eth1", 2);
    const std::string onB = net.AddNamespace("b");
    net.Attach(onB, 2, "eth0", 1);
    const zolt::HostId monaOnA = net.Address(1, 2);
    const zolt::HostId monaOnB = net.Address(2, 2);

    auto a = StartPeer(net.Namespace(1), net.Address(1, 1), "alice");
    auto b = StartPeer(onB, net.Address(2, 1), "bob");
    auto m = StartPeer(net.Namespace(2), monaOnA, "mona");
    ASSERT_TRUE(a->Events().WaitFor(Connected(monaOnA, "mona"), kWait))
        << "alice never heard mona on LAN 1";
    ASSERT_TRUE(b->Events().WaitFor(Connected(monaOnB, "mona"), kWait))
        << "bob never heard mona on LAN 2";
    ASSERT_TRUE(m->Events().WaitFor(Connected(a->Address(), "alice"), kWait))
        << "mona never heard alice's answer";
    ASSERT_TRUE(m->Events().WaitFor(Connected(b->Address(), "bob"), kWait))
        << "mona never heard bob's answer";

    // Mona's goodbye goes to both LANs too.
    Stop(*m);
    EXPECT_THAT(m->Listed(), testing::UnorderedElementsAre(a->Address(), b->Address()));
    ASSERT_TRUE(a->Events().WaitFor("HostDisconnect " + Ip(monaOnA) + " 0", kWait))
        << "alice never heard mona's BYE";
    ASSERT_TRUE(b->Events().WaitFor("HostDisconnect " + Ip(monaOnB) + " 0", kWait))
        << "bob never heard mona's BYE";
    // Each heard mona only by her address on its own LAN, and nothing of the other LAN.
    for (const zolt::HostId other : {monaOnB, b->Address()}) {
        EXPECT_THAT(a->Events().Lines(), Not(Contains(Mentions(other))));
    }
    for (const zolt::HostId other : {monaOnA, a->Address()}) {
        EXPECT_THAT(b->Events().Lines(), Not(Contains(Mentions(other))));
    }
}

// A LAN that appears while the engine runs (an address on a new interface) is announced on
// at once: a peer already on it lists the engine without waiting for a keep-alive.
TEST_F(Topology, LanAddedWhileRunning) {
    TestNetwork& net = Build(1);
    net.AddLan(2);
    const std::string onB = net.AddNamespace("b");
    net.Attach(onB, 2, "eth0", 1);
    const zolt::HostId monaOnB = net.Address(2, 2);

    auto b = StartPeer(onB, net.Address(2, 1), "bob");
    auto m = StartPeer(net.Namespace(1), net.Address(1), "mona");
    // A link without an address: still nothing to announce on.
    net.Attach(net.Namespace(1), 2, "eth1");

    // The address is in place somewhere between the script's start and its end.
    const auto start = std::chrono::steady_clock::now();
    net.AddAddress(net.Namespace(1), 2, "eth1", 2);
    const auto added = std::chrono::steady_clock::now();
    ASSERT_TRUE(b->Events().WaitFor(Connected(monaOnB, "mona"), kWait))
        << "bob never heard mona's announcement on the new LAN";
    const auto listed = std::chrono::steady_clock::now();
    const auto atMost = std::chrono::duration_cast<milliseconds>(listed - start).count();
    const auto atLeast = std::chrono::duration_cast<milliseconds>(listed - added).count();
    RecordProperty("address_added_to_listed_ms_at_most", static_cast<int>(atMost));
    std::cout << "[ figures  ] new LAN: listed by its peer " << atLeast << " ms after the "
              << "address script ended, " << atMost << " ms after it started\n";

    ASSERT_TRUE(b->Events().WaitFor("Status " + Ip(monaOnB) + " 1 mona here", kWait))
        << "bob never heard mona's STATUS on the new LAN";
    ASSERT_TRUE(m->Events().WaitFor(Connected(b->Address(), "bob"), kWait))
        << "mona never heard bob's answer";
    // Announced to all once at the start, then once on the new LAN alone: the link event
    // without an address added nothing.
    EXPECT_EQ(m->Events().Count(std::string("SendData ") + kBroadcast + " 0 296"), 1u);
    EXPECT_EQ(m->Events().Count("SendData " + Ip(net.Address(2, 255)) + " 0 296"), 1u);
    EXPECT_EQ(m->Events().Count("SendData " + Ip(net.Address(2, 255)) + " 3 " + StatusSize("mona")),
              1u);
}

// A sender that is not listed (its announcement or our answer was lost) is asked by unicast
// to announce itself, once however much it sends, and is listed when it answers.
TEST_F(Topology, UnlistedSenderIsAskedToAnnounce) {
    TestNetwork& net = Build(2);
    auto a = StartPeer(net.Namespace(1), net.Address(1), "alice");
    const zolt::HostId bare = net.Address(2);
    auto socket = OpenSocketIn(net.Namespace(2), kPort);
    const SockAddr toA(a->Address(), kPort);
    const auto ping = zolt::FrameRaw(zolt::PACKET_PING, nullptr, 0, 0);
    socket->SendTo(ping->Raw(), ping->Size(), toA);

    const auto micros = static_cast<int>(std::chrono::microseconds(kWait).count());
    ASSERT_TRUE(socket->IsDataAvailable(micros)) << "alice never asked the unlisted sender";
    unsigned char buf[4096];
    SockAddr from;
    ASSERT_EQ(socket->RecvFrom(buf, sizeof buf, from), static_cast<int>(kInitSize));
    EXPECT_EQ(from.GetAddr(), a->Address());
    EXPECT_EQ(from.GetPort(), kPort);
    EXPECT_EQ(zolt::PacketTypeOf(buf), static_cast<unsigned>(zolt::PACKET_INIT));
    EXPECT_NE(zolt::PacketFlagsOf(buf) & zolt::FLAG_ALL, 0u) << "an ask carries FLAG_ALL";
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(buf + zolt::kHeaderSize)), "alice");

    // More from the same sender within the minute draws no second ask; the unknown type
    // that follows the PING is a barrier: both were handled once it is reported.
    socket->SendTo(ping->Raw(), ping->Size(), toA);
    const auto other = zolt::FrameRaw(9, nullptr, 0, 1);
    socket->SendTo(other->Raw(), other->Size(), toA);
    ASSERT_TRUE(a->Events().WaitFor(Received(bare, 9, 8), kWait)) << "alice never got the barrier";
    EXPECT_THAT(a->Events().LinesStartingWith("SendData " + Ip(bare)),
                ElementsAre("SendData " + Ip(bare) + " 0 296"));

    // A plain unicast INIT answers it; it is not answered again.
    const auto init = Init("bare", a->Address());
    ASSERT_EQ(zolt::PacketFlagsOf(init->Raw()) & zolt::FLAG_ALL, 0u);
    socket->SendTo(init->Raw(), init->Size(), toA);
    ASSERT_TRUE(a->Events().WaitFor(Connected(bare, "bare"), kWait)) << "alice never listed it";
    // Listed, it is asked what it can do (a COMMAND), and nothing else.
    EXPECT_EQ(a->Events().LinesStartingWith("SendData " + Ip(bare) + " 0 ").size(), 1u);
    EXPECT_THAT(a->Events().LinesStartingWith("SendData " + Ip(bare)),
                testing::Each(testing::AnyOf(testing::StartsWith("SendData " + Ip(bare) + " 0 "),
                                             testing::StartsWith("SendData " + Ip(bare) + " 5 "))));
    Stop(*a);
    EXPECT_THAT(a->Listed(), ElementsAre(bare));
}

// A peer beyond a router, given as another network, is announced to and pinged by unicast
// though its own broadcasts never come back; before it would expire it is asked to announce
// itself, so both sides keep each other listed for good.
TEST_F(Topology, OtherNetworkBeyondARouter) {
    TestNetwork& net = Build(1);
    net.AddLan(2);
    const std::string router = net.AddNamespace("r");
    net.Attach(router, 1, "eth0", 254);
    net.Attach(router, 2, "eth1", 254);
    net.EnableForwarding(router);
    const std::string onB = net.AddNamespace("b");
    net.Attach(onB, 2, "eth0", 1);
    net.RemoveDefaultRoute(net.Namespace(1));
    net.AddRoute(net.Namespace(1), 2, net.Address(1, 254));
    net.AddRoute(onB, 1, net.Address(2, 254));

    ManualClock clockA(kStart);
    ManualClock clockB(kStart);
    auto a = MakePeer(net.Namespace(1), net.Address(1, 1), "alice");
    auto b = MakePeer(onB, net.Address(2, 1), "bob");
    a->RunInside([&] {
        a->Engine().SetClock(clockA);
        a->Engine().SetOtherNetworks({b->Address()});
    });
    b->RunInside([&] { b->Engine().SetClock(clockB); });
    Connect(*b);
    Connect(*a);
    const std::string aListsB = Connected(b->Address(), "bob");
    const std::string bListsA = Connected(a->Address(), "alice");
    // Bob's answer is his INIT and his STATUS; then each asks the other what it can do and
    // answers the other's question. Once all of it is in, alice heard bob last at the
    // clock's present time, which the steps below count from: a COMMAND still on its way
    // when the clock moves would count as hearing bob later.
    const std::string answered = "Status " + Ip(b->Address()) + " 1 bob here";
    ASSERT_TRUE(b->Events().WaitFor(bListsA, kWait)) << "bob never heard alice's INIT";
    ASSERT_TRUE(a->Events().WaitFor(aListsB, kWait)) << "alice never heard bob's answer";
    ASSERT_TRUE(a->Events().WaitFor(answered, kWait)) << "alice never heard bob's STATUS";
    const size_t kCommandSize = 26;
    ASSERT_TRUE(
        a->Events().WaitFor(Received(b->Address(), zolt::PACKET_COMMAND, kCommandSize), kWait, 2))
        << "alice never heard bob's question and answer" << History(*a) << History(*b);
    ASSERT_TRUE(
        b->Events().WaitFor(Received(a->Address(), zolt::PACKET_COMMAND, kCommandSize), kWait, 2))
        << "bob never heard alice's question and answer" << History(*a) << History(*b);

    Waker wakeA(*a);
    Waker wakeB(*b);
    const auto moveTo = [&](time_t seconds) {
        clockA.Set(kStart + seconds);
        clockB.Set(kStart + seconds);
        wakeA.Nudge();
        wakeB.Nudge();
    };
    const std::string askB = "SendData " + Ip(b->Address()) + " 0 296";
    const auto keepAlive = [&](time_t seconds) {
        const std::string ping = "Ping " + std::to_string(kStart + seconds);
        ASSERT_TRUE(a->Events().WaitFor(ping, kWait)) << "alice sent no PING at " << seconds;
        ASSERT_TRUE(b->Events().WaitFor(ping, kWait)) << "bob sent no PING at " << seconds;
        ASSERT_TRUE(b->Events().WaitFor(
            "HostPing " + Ip(a->Address()) + " " + std::to_string(kStart + seconds), kWait))
            << "alice's PING at " << seconds << " never reached bob";
    };
    // Alice last heard bob at the start: after 65 s she asks him, and his answer lists him
    // again.
    const auto askedAndAnswered = [&](size_t times) {
        ASSERT_TRUE(a->Events().WaitFor(askB, kWait, times))
            << "alice never asked bob" << History(*a) << History(*b);
        ASSERT_TRUE(b->Events().WaitFor(bListsA, kWait, times + 1))
            << "alice's ask never reached bob" << History(*a) << History(*b);
        ASSERT_TRUE(a->Events().WaitFor(aListsB, kWait, times + 1) &&
                    a->Events().WaitFor(answered, kWait, times + 1))
            << "bob's answer to the ask never reached alice" << History(*a) << History(*b);
    };

    moveTo(zolt::PingTime + 1);
    keepAlive(zolt::PingTime + 1);
    moveTo(70);
    askedAndAnswered(1);
    moveTo(122);
    keepAlive(122);
    moveTo(136);
    askedAndAnswered(2);

    // Stopping runs one more step at 150 s. Bob stops first: his BYE stays on his LAN.
    moveTo(150);
    Stop(*b);
    Stop(*a);
    EXPECT_THAT(a->Listed(), ElementsAre(b->Address()));
    EXPECT_THAT(b->Listed(), ElementsAre(a->Address()));
    EXPECT_THAT(a->Events().LinesStartingWith("HostDisconnect"), IsEmpty());
    EXPECT_THAT(b->Events().LinesStartingWith("HostDisconnect"), IsEmpty());
    // Bob's broadcasts never crossed the router; he talked to alice only in answers.
    EXPECT_EQ(a->Events().Count(Received(b->Address(), zolt::PACKET_PING, 8)), 0u);
    EXPECT_EQ(a->Events().Count(Received(b->Address(), zolt::PACKET_BYE, 8)), 0u);
    EXPECT_THAT(a->Events().LinesStartingWith("SendError"), IsEmpty());
    EXPECT_THAT(b->Events().LinesStartingWith("SendError"), IsEmpty());
}

}  // namespace
