// Engines running for real, each on its own thread inside a network namespace of a private
// test network. Needs root; skipped without it.
#include <netinet/in.h>
#include <sys/socket.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "enginepeer.h"
#include "manualclock.h"
#include "polluntil.h"
#include "testnetwork.h"
#include "zolt/command.h"
#include "zolt/connectiondatahandler.h"
#include "zolt/datagram.h"
#include "zolt/message.h"
#include "zolt/status.h"

namespace {

using std::chrono::milliseconds;
using testing::Contains;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::Not;

const unsigned short kPort = 8989;
const milliseconds kWait(5000);
const char* const kBroadcast = "255.255.255.255";

// One private network per test process, removed at the end whatever happened.
class NetworkEnvironment : public testing::Environment {
public:
    void SetUp() override {
        if (!TestNetwork::Allowed()) {
            return;
        }
        try {
            network = std::make_unique<TestNetwork>("zt", 4);
        } catch (const std::exception& e) {
            failure = e.what();
        }
    }
    void TearDown() override { network.reset(); }

    std::unique_ptr<TestNetwork> network;
    std::string failure;
};

NetworkEnvironment* g_environment =
    static_cast<NetworkEnvironment*>(testing::AddGlobalTestEnvironment(new NetworkEnvironment));

// Recorder lines of datagrams ("SendData <ip> <type> <size>") without the COMMANDs, which
// carry the engines' capability exchange; the presence checks leave them aside.
std::vector<std::string> WithoutCommands(const std::vector<std::string>& lines) {
    std::vector<std::string> kept;
    for (const std::string& line : lines) {
        const size_t type = line.find(' ', line.find(' ') + 1);
        if (type == std::string::npos || line.compare(type, 3, " 5 ") != 0) {
            kept.push_back(line);
        }
    }
    return kept;
}

std::vector<unsigned char> Bytes(const zolt::RawPacket& raw) {
    return std::vector<unsigned char>(raw.Raw(), raw.Raw() + raw.Size());
}

class EngineNetwork : public testing::Test {
protected:
    void SetUp() override {
        if (!TestNetwork::Allowed()) {
            GTEST_SKIP() << "network namespaces need root";
        }
        ASSERT_TRUE(g_environment->network) << g_environment->failure;
    }

    const TestNetwork& Net() const { return *g_environment->network; }
    std::string IpOf(int i) const { return Ip(Net().Address(i)); }

    // An engine in namespace i, not yet connected.
    std::unique_ptr<EnginePeer> MakePeer(int i, const std::string& name) {
        auto peer = std::make_unique<EnginePeer>(Net().Namespace(i), name, Net().Address(i), kPort);
        peer->Engine().SetStatus(zolt::Status(zolt::Status::Available, name + " here"));
        return peer;
    }

    // Size of the STATUS datagram a peer made by MakePeer sends.
    static std::string StatusSize(const std::string& name) {
        return std::to_string(zolt::kHeaderSize + 1 + name.size() + 5);
    }

    // Connects and waits until both announcements have left. The first time, that is when
    // the engine has heard its own INIT: its loop runs only after both sends.
    void Connect(EnginePeer& peer) {
        const std::string status =
            std::string("SendData ") + kBroadcast + " 3 " +
            std::to_string(zolt::kHeaderSize + peer.Engine().GetStatus().size());
        const size_t before = peer.Events().Count(status);
        peer.StartConnect();
        ASSERT_TRUE(peer.Events().WaitFor(status, kWait, before + 1));
        ASSERT_TRUE(PollUntil([&] { return peer.Engine().GetHost() != 0; }, kWait));
        ASSERT_TRUE(peer.Engine().IsConnected());
    }

    std::unique_ptr<EnginePeer> StartPeer(int i, const std::string& name) {
        auto peer = MakePeer(i, name);
        Connect(*peer);
        return peer;
    }

    static std::string Connected(const EnginePeer& other, const std::string& name) {
        return "HostConnect " + Ip(other.Address()) + " " + name;
    }

    // Stops a running engine and waits for its loop to end.
    static void Stop(EnginePeer& peer) {
        ASSERT_TRUE(peer.Stop(kWait)) << "the loop ignored Disconnect";
    }
};

TEST_F(EngineNetwork, TwoEnginesFindEachOtherAndNeverThemselves) {
    auto b = StartPeer(2, "bob");
    auto a = StartPeer(1, "alice");
    ASSERT_TRUE(b->Events().WaitFor(Connected(*a, "alice"), kWait));
    ASSERT_TRUE(a->Events().WaitFor(Connected(*b, "bob"), kWait));
    ASSERT_TRUE(b->Events().WaitFor("Status " + IpOf(1) + " 1 alice here", kWait));
    ASSERT_TRUE(a->Events().WaitFor("Status " + IpOf(2) + " 1 bob here", kWait));

    // B answered A's broadcast INIT with unicasts, before listing A.
    const std::string toA = "SendData " + IpOf(1);
    EXPECT_THAT(b->Events().Lines(),
                testing::IsSupersetOf(
                    {toA + " 0 296", toA + " 3 " + StatusSize("bob"), Connected(*a, "alice")}));
    const auto bLines = b->Events().Lines();
    EXPECT_LT(std::find(bLines.begin(), bLines.end(), toA + " 0 296") - bLines.begin(),
              std::find(bLines.begin(), bLines.end(), Connected(*a, "alice")) - bLines.begin());
    EXPECT_THAT(WithoutCommands(b->Events().LinesStartingWith("RecvData " + IpOf(1))),
                ElementsAre("RecvData " + IpOf(1) + " 0 296",
                            "RecvData " + IpOf(1) + " 3 " + StatusSize("alice")));

    // A, hearing B's unicast answer, does not answer again: it only ever broadcast.
    EXPECT_THAT(WithoutCommands(a->Events().LinesStartingWith("SendData")),
                ElementsAre(std::string("SendData ") + kBroadcast + " 0 296",
                            std::string("SendData ") + kBroadcast + " 3 " + StatusSize("alice")));
    EXPECT_THAT(WithoutCommands(a->Events().LinesStartingWith("RecvData")),
                ElementsAre("RecvData " + IpOf(2) + " 0 296",
                            "RecvData " + IpOf(2) + " 3 " + StatusSize("bob")));
    // Beyond that each asked the other what it can do and answered the other's question:
    // one query and one answer each way, 26 bytes each.
    ASSERT_TRUE(a->Events().WaitFor("RecvData " + IpOf(2) + " 5 26", kWait, 2));
    ASSERT_TRUE(b->Events().WaitFor("RecvData " + IpOf(1) + " 5 26", kWait, 2));
    EXPECT_THAT(a->Events().LinesStartingWith("SendData " + IpOf(2)),
                ElementsAre("SendData " + IpOf(2) + " 5 26", "SendData " + IpOf(2) + " 5 26"));

    // Nobody hears or lists itself.
    for (EnginePeer* peer : {a.get(), b.get()}) {
        EXPECT_THAT(peer->Events().Lines(),
                    Not(Contains(testing::HasSubstr(" " + Ip(peer->Address()) + " "))));
    }
    // B stops first and still lists A; A then hears B's BYE and lists nobody.
    Stop(*b);
    EXPECT_EQ(b->Engine().GetHost(), Net().Address(2));
    EXPECT_THAT(b->Listed(), ElementsAre(Net().Address(1)));
    EXPECT_EQ(b->Engine().hostList().at(Net().Address(1)).Name, "alice");
    ASSERT_TRUE(a->Events().WaitFor("HostDisconnect " + IpOf(2) + " 0", kWait));
    Stop(*a);
    EXPECT_EQ(a->Engine().GetHost(), Net().Address(1));
    EXPECT_THAT(a->Listed(), IsEmpty());
    EXPECT_EQ(a->ConnectResults(), "1");
}

TEST_F(EngineNetwork, ThreeEnginesListEveryOther) {
    std::vector<std::unique_ptr<EnginePeer>> peers;
    const std::vector<std::string> names = {"one", "two", "three"};
    for (int i = 0; i < 3; ++i) {
        peers.push_back(StartPeer(i + 1, names[i]));
    }
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            if (i != j) {
                EXPECT_TRUE(peers[i]->Events().WaitFor(Connected(*peers[j], names[j]), kWait))
                    << names[i] << " never heard of " << names[j];
            }
        }
    }
    // Stopped one after the other: each lists those still running when it stops.
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < i; ++j) {
            ASSERT_TRUE(peers[i]->Events().WaitFor(
                "HostDisconnect " + Ip(peers[j]->Address()) + " 0", kWait));
        }
        Stop(*peers[i]);
        EXPECT_THAT(peers[i]->Listed(), Not(Contains(peers[i]->Address())));
        EXPECT_EQ(peers[i]->Listed().size(), static_cast<size_t>(2 - i));
        // Each of the others was announced exactly once.
        EXPECT_EQ(peers[i]->Events().LinesStartingWith("HostConnect").size(), 2u);
    }
}

// A peer that announces again (restarted, or with a new nick) is answered again and its
// newest name holds.
TEST_F(EngineNetwork, RepeatedBroadcastInitIsAnsweredAndRenames) {
    auto b = StartPeer(2, "bob");
    auto a = StartPeer(1, "alice");
    ASSERT_TRUE(b->Events().WaitFor(Connected(*a, "alice"), kWait));
    ASSERT_TRUE(a->Events().WaitFor(Connected(*b, "bob"), kWait));

    std::string payload(288, '\0');
    payload.replace(0, 7, "renamed");
    ASSERT_TRUE(a->Engine().Send(zolt::PACKET_INIT,
                                 reinterpret_cast<const unsigned char*>(payload.data()),
                                 payload.size(), 0));
    ASSERT_TRUE(b->Events().WaitFor(Connected(*a, "renamed"), kWait));
    // Answered once more, and A takes B's repeated unicast INIT without answering it.
    EXPECT_EQ(b->Events().Count("SendData " + IpOf(1) + " 0 296"), 2u);
    ASSERT_TRUE(a->Events().WaitFor(Connected(*b, "bob"), kWait, 2));
    Stop(*b);
    ASSERT_EQ(b->Engine().hostList().count(Net().Address(1)), 1u);
    EXPECT_EQ(b->Engine().hostList().at(Net().Address(1)).Name, "renamed");
    Stop(*a);
    EXPECT_THAT(WithoutCommands(a->Events().LinesStartingWith("SendData " + IpOf(2))), IsEmpty());
}

// A nick changed while running reaches every peer at once, in an INIT to all that asks for
// no answer: the peers rename without answering, and the engine keeps the new nick.
TEST_F(EngineNetwork, NickChangedWhileRunningRenamesWithoutAnswers) {
    auto b = StartPeer(2, "bob");
    auto c = StartPeer(3, "carol");
    auto a = StartPeer(1, "alice");
    for (EnginePeer* other : {b.get(), c.get()}) {
        ASSERT_TRUE(other->Events().WaitFor(Connected(*a, "alice"), kWait));
    }
    const size_t answersBefore = b->Events().Count("SendData " + IpOf(1) + " 0 296") +
                                 c->Events().Count("SendData " + IpOf(1) + " 0 296");

    a->Engine().SetName("alicia");
    a->Engine().SetName("alicia");  // the same nick again sends nothing
    for (EnginePeer* other : {b.get(), c.get()}) {
        ASSERT_TRUE(other->Events().WaitFor(Connected(*a, "alicia"), kWait));
    }
    EXPECT_EQ(a->Events().Count(std::string("SendData ") + kBroadcast + " 0 296"), 2u);
    EXPECT_EQ(a->Engine().GetName(), "alicia");
    Stop(*a);
    for (EnginePeer* other : {b.get(), c.get()}) {
        ASSERT_TRUE(other->Events().WaitFor("HostDisconnect " + IpOf(1) + " 0", kWait));
    }
    EXPECT_EQ(b->Events().Count("SendData " + IpOf(1) + " 0 296") +
                  c->Events().Count("SendData " + IpOf(1) + " 0 296"),
              answersBefore);
    EXPECT_EQ(b->Events().Count(Connected(*a, "alicia")), 1u);
}

TEST_F(EngineNetwork, RecordsReachTheAddressedPeerOnly) {
    auto b = StartPeer(2, "bob");
    auto c = StartPeer(3, "carol");
    auto a = StartPeer(1, "alice");
    ASSERT_TRUE(b->Events().WaitFor(Connected(*a, "alice"), kWait));
    ASSERT_TRUE(c->Events().WaitFor(Connected(*a, "alice"), kWait));

    a->Engine().SetStatus(zolt::Status(zolt::Status::Busy, "meeting"));
    EXPECT_TRUE(b->Events().WaitFor("Status " + IpOf(1) + " 3 meeting", kWait));
    EXPECT_TRUE(c->Events().WaitFor("Status " + IpOf(1) + " 3 meeting", kWait));

    EXPECT_TRUE(a->Engine().Send(zolt::Message("hello bob"), b->Address()));
    zolt::Command command;
    command.SetID(42);
    command.SetType(zolt::Command::Query);
    command.SetPriority(2);
    command.SetCommand(9);
    const unsigned char data[] = {0x01, 0x02, 0x03};
    command.SetCommandData(data, sizeof data);
    EXPECT_TRUE(a->Engine().Send(command, c->Address()));
    EXPECT_TRUE(b->Events().WaitFor("Message " + IpOf(1) + " hello bob", kWait));
    EXPECT_TRUE(c->Events().WaitFor(
        "Command " + IpOf(1) + " id=42 type=0 code=0 priority=2 command=9 data=010203", kWait));

    // The datagram A handed over is the one B received, and was sent without FLAG_ALL. (The
    // engines' capability exchange may still be on its way: the last MESSAGE is the one.)
    const auto sent = a->Events().Sent();
    const auto received = b->Events().Received();
    const auto message =
        std::find_if(received.rbegin(), received.rend(), [](const Recorder::Datagram& datagram) {
            return zolt::PacketTypeOf(datagram.bytes.data()) == zolt::PACKET_MESSAGE;
        });
    ASSERT_NE(message, received.rend());
    EXPECT_EQ(message->bytes, Bytes(*zolt::FramePacket(zolt::Message("hello bob"), 1)));
    EXPECT_THAT(sent, Contains(testing::Field(&Recorder::Datagram::bytes, message->bytes)));

    // A round trip back as a barrier: by now C would have seen B's message, had it leaked.
    EXPECT_TRUE(b->Engine().Send(zolt::Message("back"), a->Address()));
    EXPECT_TRUE(a->Events().WaitFor("Message " + IpOf(2) + " back", kWait));
    EXPECT_THAT(c->Events().LinesStartingWith("Message"), IsEmpty());
    EXPECT_THAT(b->Events().LinesStartingWith("Command"), IsEmpty());
}

// Holds the announcement's STATUS open for a while between its send notification and its
// system call, and lets the test know when that moment has come.
class SlowStatusAnnouncement : public zolt::ConnectionDataHandler {
public:
    void HandleRecvData(zolt::HostId, const unsigned char*, size_t) override {}
    void HandleSendData(zolt::HostId host, const unsigned char* data, size_t size) override {
        if (host != 0 || size <= zolt::kTypeOffset ||
            data[zolt::kTypeOffset] != zolt::PACKET_STATUS || m_announcing.exchange(true)) {
            return;
        }
        std::this_thread::sleep_for(milliseconds(200));
    }
    bool WaitAnnouncing() const {
        return PollUntil([this] { return m_announcing.load(); }, kWait);
    }

private:
    std::atomic<bool> m_announcing{false};  // set on the announcing thread, read by the test
};

TEST_F(EngineNetwork, StatusSetDuringTheAnnouncementLeavesAfterIt) {
    auto b = StartPeer(2, "bob");
    SlowStatusAnnouncement slow;  // outlives the engine it is registered with
    auto a = MakePeer(1, "alice");
    a->RunInside([&] { a->Engine().RegisterConnectionDataHandler(&slow); });
    a->StartConnect();
    ASSERT_TRUE(slow.WaitAnnouncing());
    a->Engine().SetStatus(zolt::Status(zolt::Status::Away, "later"));

    const std::string fromA = "Status " + IpOf(1);
    ASSERT_TRUE(b->Events().WaitUntil(
        [&] { return b->Events().LinesStartingWith(fromA).size() == 2; }, kWait));
    EXPECT_THAT(b->Events().LinesStartingWith(fromA),
                ElementsAre(fromA + " 1 alice here", fromA + " 2 later"));
}

TEST_F(EngineNetwork, OnlyDatagramsThatFitTheBufferWhole) {
    auto b = StartPeer(2, "bob");
    auto sender = OpenSocketIn(Net().Namespace(4), 0);
    const SockAddr to(b->Address(), kPort);

    const auto largest = zolt::FramePacket(zolt::Message(std::string(4088, 'L')), 1);
    auto tooLong = zolt::FramePacket(zolt::Message(std::string(4992, 'T')), 1);
    // The first 4096 bytes of this one would look whole if the tail went unnoticed.
    auto tail = zolt::FramePacket(zolt::Message(std::string(4992, 'C')), 1);
    tail->Raw()[6] = 0x00;
    tail->Raw()[7] = 0x10;
    sender->SendTo(tooLong->Raw(), tooLong->Size(), to);
    sender->SendTo(tail->Raw(), tail->Size(), to);
    sender->SendTo(largest->Raw(), largest->Size(), to);
    const auto marker = zolt::FramePacket(zolt::Message("marker"), 1);
    sender->SendTo(marker->Raw(), marker->Size(), to);

    ASSERT_TRUE(b->Events().WaitFor("Message " + IpOf(4) + " marker", kWait));
    EXPECT_THAT(b->Events().LinesStartingWith("RecvData"),
                ElementsAre("RecvData " + IpOf(4) + " 4 4096", "RecvData " + IpOf(4) + " 4 14"));
    EXPECT_EQ(b->Events().Count("Message " + IpOf(4) + " " + std::string(4088, 'L')), 1u);
}

TEST_F(EngineNetwork, ThisHostOnAnotherPortIsAPeer) {
    auto a = StartPeer(1, "alice");
    auto neighbour = OpenSocketIn(Net().Namespace(1), 0);
    const auto message = zolt::FramePacket(zolt::Message("next door"), 1);
    neighbour->SendTo(message->Raw(), message->Size(), SockAddr(a->Address(), kPort));
    EXPECT_TRUE(a->Events().WaitFor("Message " + IpOf(1) + " next door", kWait));
}

TEST_F(EngineNetwork, DisconnectSaysByeAndEndsTheLoopPromptly) {
    auto b = StartPeer(2, "bob");
    auto a = StartPeer(1, "alice");
    ASSERT_TRUE(b->Events().WaitFor(Connected(*a, "alice"), kWait));

    a->Engine().Disconnect();
    // Far less than one keep-alive period: the loop must not wait for its next step.
    ASSERT_TRUE(a->WaitIdle(milliseconds(2000)));
    EXPECT_FALSE(a->Engine().IsConnected());
    EXPECT_EQ(a->Engine().socketDescriptor(), -1);
    EXPECT_EQ(a->ConnectResults(), "1");
    EXPECT_THAT(a->Events().LinesStartingWith("Disconnect"), ElementsAre("Disconnect 0"));
    EXPECT_EQ(a->Events().Count(std::string("SendData ") + kBroadcast + " 1 8"), 1u);

    EXPECT_TRUE(b->Events().WaitFor("HostDisconnect " + IpOf(1) + " 0", kWait));
    Stop(*b);
    EXPECT_THAT(b->Listed(), IsEmpty());

    // Disconnecting again while idle sends nothing and still reports.
    a->Engine().Disconnect();
    EXPECT_EQ(a->Events().Count("Disconnect 0"), 2u);
    EXPECT_EQ(a->Events().Count(std::string("SendData ") + kBroadcast + " 1 8"), 1u);
}

// A receive that fails (here: the ICMP error from a namespace where nothing listens,
// reported because we ask for such errors) ends the loop with SockError; the engine can then
// connect afresh.
TEST_F(EngineNetwork, ReceiveFailureEndsLoopAndAFreshConnectWorks) {
    auto b = StartPeer(2, "bob");
    auto a = StartPeer(1, "alice");
    ASSERT_TRUE(a->Events().WaitFor(Connected(*b, "bob"), kWait));
    // Their capability exchange over (a query and an answer each way), A has nothing more to
    // send: a send would take the error below in place of the receive.
    ASSERT_TRUE(a->Events().WaitFor("RecvData " + IpOf(2) + " 5 26", kWait, 2));
    ASSERT_TRUE(b->Events().WaitFor("RecvData " + IpOf(1) + " 5 26", kWait, 2));

    const int on = 1;
    ASSERT_EQ(setsockopt(a->Engine().socketDescriptor(), IPPROTO_IP, IP_RECVERR, &on, sizeof on),
              0);
    // Namespace 3 runs no engine: its kernel answers with "port unreachable".
    EXPECT_TRUE(a->Engine().Send(zolt::Message("anyone?"), Net().Address(3)));
    ASSERT_TRUE(a->Events().WaitFor("Disconnect 2", kWait));
    ASSERT_TRUE(a->WaitIdle(kWait));
    EXPECT_EQ(a->ConnectResults(), "1");
    EXPECT_FALSE(a->Engine().IsConnected());
    EXPECT_EQ(a->Engine().socketDescriptor(), -1);
    EXPECT_FALSE(a->Engine().Send(zolt::Message("gone"), b->Address()));

    Connect(*a);
    EXPECT_TRUE(a->Events().WaitFor(Connected(*b, "bob"), kWait, 2));
    EXPECT_TRUE(b->Engine().Send(zolt::Message("welcome back"), a->Address()));
    EXPECT_TRUE(a->Events().WaitFor("Message " + IpOf(2) + " welcome back", kWait));
    Stop(*a);
    EXPECT_EQ(a->ConnectResults(), "11");
}

TEST_F(EngineNetwork, ConnectRefusesEmptyNameAndBusyPort) {
    auto nameless = MakePeer(1, "");
    nameless->StartConnect();
    ASSERT_TRUE(nameless->WaitIdle(kWait));
    EXPECT_EQ(nameless->ConnectResults(), "0");
    EXPECT_FALSE(nameless->Engine().IsConnected());
    EXPECT_THAT(nameless->Events().Lines(), IsEmpty());

    auto holder = OpenSocketIn(Net().Namespace(2), kPort);
    auto blocked = MakePeer(2, "blocked");
    blocked->StartConnect();
    ASSERT_TRUE(blocked->WaitIdle(kWait));
    EXPECT_EQ(blocked->ConnectResults(), "0");
    EXPECT_FALSE(blocked->Engine().IsConnected());
    EXPECT_EQ(blocked->Engine().socketDescriptor(), -1);
    EXPECT_EQ(blocked->Engine().GetOpenError(), EADDRINUSE) << "the user must be told why";
    EXPECT_THAT(blocked->Events().Lines(), IsEmpty());

    // Once the port is free the same engine connects.
    holder.reset();
    Connect(*blocked);
    EXPECT_EQ(blocked->Engine().GetOpenError(), 0);
    Stop(*blocked);
    EXPECT_EQ(blocked->ConnectResults(), "01");
}

// Takes a namespace's eth0 down for the life of the object.
class LinkDown {
public:
    explicit LinkDown(const std::string& ns) : m_ns(ns) { Ip("link set eth0 down"); }
    ~LinkDown() {
        Ip("link set eth0 up");
        Ip("route replace default dev eth0");
    }

private:
    void Ip(const std::string& arguments) {
        const std::string command = "ip -n " + m_ns + " " + arguments;
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
    }

    std::string m_ns;
};

// Keep-alive and expiry on running engines, with clocks the test moves. The loop sleeps
// until its next step is due by its clock, so after moving a clock a datagram wakes it.
TEST_F(EngineNetwork, KeepAliveAndExpiryOnTheRunningLoop) {
    ManualClock clockA(1700000000);
    ManualClock clockB(1700000000);
    auto a = MakePeer(1, "alice");
    auto b = MakePeer(2, "bob");
    a->RunInside([&] { a->Engine().SetClock(clockA); });
    b->RunInside([&] { b->Engine().SetClock(clockB); });
    Connect(*b);
    Connect(*a);
    ASSERT_TRUE(b->Events().WaitFor(Connected(*a, "alice"), kWait));
    ASSERT_TRUE(a->Events().WaitFor(Connected(*b, "bob"), kWait));
    auto waker = OpenSocketIn(Net().Namespace(4), 0);
    const auto nudge = zolt::FrameRaw(9, nullptr, 0, 1);

    clockA.Advance(61);
    clockB.Advance(30);
    waker->SendTo(nudge->Raw(), nudge->Size(), SockAddr(a->Address(), kPort));
    ASSERT_TRUE(a->Events().WaitFor("Ping 1700000061", kWait));
    EXPECT_TRUE(b->Events().WaitFor("HostPing " + IpOf(1) + " 1700000030", kWait));

    // A vanishes without BYE: with its link down it cannot answer B's request to announce
    // itself (sent once A has been silent for more than 65 s).
    LinkDown gone(Net().Namespace(1));
    // B last heard from A at 30; at 105 A is still listed, at 106 it has timed out.
    clockB.Set(1700000105);
    waker->SendTo(nudge->Raw(), nudge->Size(), SockAddr(b->Address(), kPort));
    ASSERT_TRUE(b->Events().WaitFor("RecvData " + IpOf(4) + " 9 8", kWait, 1));
    clockB.Set(1700000106);
    waker->SendTo(nudge->Raw(), nudge->Size(), SockAddr(b->Address(), kPort));
    ASSERT_TRUE(b->Events().WaitFor("HostDisconnect " + IpOf(1) + " 1", kWait));
    EXPECT_EQ(b->Events().Count("HostDisconnect " + IpOf(1) + " 1"), 1u);
    const auto lines = b->Events().Lines();
    // Reported at the 106 step, not before: the first nudge came earlier in the sequence.
    const auto nudged = std::find(lines.begin(), lines.end(), "RecvData " + IpOf(4) + " 9 8");
    const auto expired = std::find(lines.begin(), lines.end(), "HostDisconnect " + IpOf(1) + " 1");
    EXPECT_LT(nudged - lines.begin(), expired - lines.begin());
    Stop(*a);
    Stop(*b);
}

}  // namespace
