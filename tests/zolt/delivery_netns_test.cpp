// Chat lines between engines running for real, each on its own thread inside a network
// namespace of a private test network: receipts, lost datagrams made good without showing a
// line twice, a peer of the base format, a long line, and what is reported when a peer or
// the run goes. Needs root; skipped without it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "enginepeer.h"
#include "sharednetworksuite.h"
#include "testnetwork.h"
#include "zolt/coding.h"
#include "zolt/command.h"
#include "zolt/commandcodes.h"
#include "zolt/datagram.h"
#include "zolt/status.h"

namespace {

using std::chrono::milliseconds;
using testing::ElementsAre;
using testing::IsEmpty;

const char* const kBye = "SendData 255.255.255.255 1 8";
// A capability query or its answer: header, the command's fixed part and a 6-byte record.
const size_t kCapabilitySize = zolt::kHeaderSize + zolt::Command::kFixedSize + 6;

// A chat-line COMMAND of the given type (query: a part; response: a receipt).
bool IsChatLine(const unsigned char* datagram, size_t size, zolt::Command::Type type) {
    if (size < zolt::kHeaderSize + zolt::Command::kFixedSize ||
        zolt::PacketTypeOf(datagram) != zolt::PACKET_COMMAND) {
        return false;
    }
    const zolt::Command command(datagram + zolt::kHeaderSize, size - zolt::kHeaderSize);
    return command.GetCommand() == zolt::kChatLineCommand && command.GetType() == type;
}

// Loses the first `count` chat-line COMMANDs of a type that an engine sends to `to`.
TestClient::DropRule DropFirst(zolt::HostId to, zolt::Command::Type type, int count) {
    auto left = std::make_shared<std::atomic<int>>(count);
    return [=](zolt::HostId address, const unsigned char* datagram, size_t size) {
        return address == to && IsChatLine(datagram, size, type) && left->fetch_sub(1) > 0;
    };
}

// Bodies of the lines an engine reported from host, in order.
std::vector<std::string> LinesFrom(const Recorder& events, zolt::HostId host) {
    const std::string prefix = "Message " + Ip(host) + " ";
    std::vector<std::string> bodies;
    for (const std::string& line : events.LinesStartingWith(prefix)) {
        bodies.push_back(line.substr(prefix.size()));
    }
    return bodies;
}

std::string Reported(const char* what, const EnginePeer& peer, zolt::LineId id) {
    return std::string(what) + " " + Ip(peer.Address()) + " " + std::to_string(id);
}

class DeliveryNetwork : public SharedNetworkSuite {
protected:
    // Waits until each of the two knows the other takes receipts: each has had the other's
    // query and its answer (both carry the sender's capabilities). A line handed in after
    // that is sent after they were handled.
    static void WaitCapable(EnginePeer& a, EnginePeer& b) {
        const auto capability = [](const EnginePeer& from) {
            return "RecvData " + Ip(from.Address()) + " 5 " + std::to_string(kCapabilitySize);
        };
        ASSERT_TRUE(a.Events().WaitFor(capability(b), kWait, 2)) << "no capabilities from b";
        ASSERT_TRUE(b.Events().WaitFor(capability(a), kWait, 2)) << "no capabilities from a";
    }

    static void Stop(EnginePeer& peer) {
        ASSERT_TRUE(peer.Stop(kWait)) << "the loop ignored Disconnect";
    }
};

TEST_F(DeliveryNetwork, AReceiptReportsTheLineDelivered) {
    auto b = StartPeer(2, "bob");
    auto a = StartPeer(1, "alice");
    WaitCapable(*a, *b);

    const auto parts = a->Engine().SendLine("hello bob", b->Address());
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_TRUE(parts[0].tracked);
    EXPECT_TRUE(parts[0].sent);
    EXPECT_TRUE(a->Events().WaitFor(Reported("Delivered", *b, parts[0].id), kWait));
    // The receipt leaves only once bob's observers have the line.
    EXPECT_THAT(LinesFrom(b->Events(), a->Address()), ElementsAre("hello bob"));
    EXPECT_THAT(a->Events().LinesStartingWith("NotDelivered"), IsEmpty());
    // The engine's own records stay between the engines.
    EXPECT_THAT(b->Events().LinesStartingWith("Command"), IsEmpty());
}

// A part lost on its way goes again a second later; a receipt lost on its way brings the
// part again, which is receipted again but shown once.
TEST_F(DeliveryNetwork, LostDatagramsAreMadeGoodAndEachLineShownOnce) {
    auto b = StartPeer(2, "bob");
    auto a = StartPeer(1, "alice");
    WaitCapable(*a, *b);
    a->Engine().DropTransmits(DropFirst(b->Address(), zolt::Command::Query, 1));
    const auto first = a->Engine().SendLine("first line", b->Address());
    ASSERT_EQ(first.size(), 1u);
    ASSERT_TRUE(a->Events().WaitFor(Reported("Delivered", *b, first[0].id), kWait));

    b->Engine().DropTransmits(DropFirst(a->Address(), zolt::Command::Response, 1));
    const auto second = a->Engine().SendLine("second line!", b->Address());
    ASSERT_EQ(second.size(), 1u);
    ASSERT_TRUE(a->Events().WaitFor(Reported("Delivered", *b, second[0].id), kWait));

    EXPECT_THAT(LinesFrom(b->Events(), a->Address()), ElementsAre("first line", "second line!"));
    const std::string toB = "SendData " + Ip(b->Address()) + " 5 ";
    EXPECT_EQ(a->Events().Count(toB + "30"), 2u) << "the lost part went once more";
    EXPECT_EQ(a->Events().Count(toB + "32"), 2u) << "the part whose receipt was lost went again";
    EXPECT_EQ(b->Events().Count("RecvData " + Ip(a->Address()) + " 5 32"), 2u);
    EXPECT_EQ(b->Events().Count("SendData " + Ip(a->Address()) + " 5 20"), 3u)
        << "every copy that arrived is receipted";
    EXPECT_EQ(a->Events().LinesStartingWith("Delivered").size(), 2u);
    EXPECT_THAT(a->Events().LinesStartingWith("NotDelivered"), IsEmpty());
}

// A peer of the base format: a bare socket that announces itself and answers no COMMAND.
// It gets its lines as MESSAGE datagrams, each once; the only COMMANDs it sees are the
// questions what it can do.
TEST_F(DeliveryNetwork, APlainPeerGetsMessagesAndNoRetries) {
    auto a = StartPeer(1, "alice");
    const zolt::HostId bare = Network().Address(3);
    auto socket = OpenSocketIn(Network().Namespace(3), kPort);
    const SockAddr toA(a->Address(), kPort);
    std::string name(288, '\0');
    name.replace(0, 5, "plain");
    auto init = zolt::FrameRaw(zolt::PACKET_INIT,
                               reinterpret_cast<const unsigned char*>(name.data()), name.size(), 0);
    const auto status = zolt::FramePacket(zolt::Status(zolt::Status::Available, ""), 0);
    socket->SendTo(init->Raw(), init->Size(), toA);
    socket->SendTo(status->Raw(), status->Size(), toA);
    ASSERT_TRUE(a->Events().WaitFor("HostConnect " + Ip(bare) + " plain", kWait));

    std::string longLine;
    for (int i = 0; i < 10000; ++i) {
        longLine += i % 2 ? "\xC5\xBC" : "q";
    }
    std::vector<std::string> expected;
    for (const std::string& body : {std::string("plain hello"), longLine}) {
        for (const auto& part : a->Engine().SendLine(body, bare)) {
            EXPECT_FALSE(part.tracked);
            EXPECT_TRUE(part.sent);
            expected.push_back(part.body);
        }
    }
    ASSERT_EQ(expected.size(), 5u);  // 15,000 bytes in parts of at most 4,088

    // Long enough for the retries at 1 and 2 s that a tracked part would have had.
    std::vector<std::string> messages;
    int queries = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(2500);
    unsigned char buf[4096];
    while (std::chrono::steady_clock::now() < deadline) {
        if (!socket->IsDataAvailable(50000)) {
            continue;
        }
        SockAddr from;
        const int got = socket->RecvFrom(buf, sizeof buf, from);
        ASSERT_GE(got, static_cast<int>(zolt::kHeaderSize));
        const unsigned type = zolt::PacketTypeOf(buf);
        if (type == zolt::PACKET_MESSAGE) {
            messages.emplace_back(reinterpret_cast<const char*>(buf) + zolt::kHeaderSize,
                                  got - zolt::kHeaderSize);
        } else if (type == zolt::PACKET_COMMAND) {
            const zolt::Command command(buf + zolt::kHeaderSize, got - zolt::kHeaderSize);
            EXPECT_EQ(command.GetCommand(), zolt::kCapabilitiesCommand);
            EXPECT_EQ(command.GetType(), zolt::Command::Query);
            ++queries;
        }
    }
    EXPECT_EQ(messages, expected);
    EXPECT_GE(queries, 1);
    EXPECT_THAT(a->Events().LinesStartingWith("Delivered"), IsEmpty());
    EXPECT_THAT(a->Events().LinesStartingWith("NotDelivered"), IsEmpty());
}

TEST_F(DeliveryNetwork, ATenThousandCharacterLineArrivesWholeAndInOrder) {
    auto b = StartPeer(2, "bob");
    auto a = StartPeer(1, "alice");
    WaitCapable(*a, *b);
    const char* const characters[] = {"a", "\xC5\xBC", "\xE2\x82\xAC", "\xF0\x9F\x98\x80"};
    std::string line;
    for (int i = 0; i < 10000; ++i) {
        line += characters[i % 4];
    }
    const auto parts = a->Engine().SendLine(line, b->Address());
    ASSERT_EQ(parts.size(), 7u);  // 25,000 bytes in parts of at most 4,076
    std::vector<std::string> bodies;
    for (const auto& part : parts) {
        EXPECT_TRUE(part.tracked);
        EXPECT_TRUE(part.sent);
        bodies.push_back(part.body);
    }
    ASSERT_TRUE(b->Events().WaitUntil(
        [&] { return LinesFrom(b->Events(), a->Address()).size() >= parts.size(); }, kWait));
    const auto received = LinesFrom(b->Events(), a->Address());
    EXPECT_EQ(received, bodies);
    std::string whole;
    for (const std::string& body : received) {
        whole += body;
    }
    EXPECT_EQ(whole, line);
    for (const auto& part : parts) {
        EXPECT_TRUE(a->Events().WaitFor(Reported("Delivered", *b, part.id), kWait));
    }
}

// Parts waiting for receipts when their peer says goodbye, or when the run ends, are
// reported not delivered at once: before the peer's departure, and before the run's end,
// which stays the last report, BYE the last datagram.
TEST_F(DeliveryNetwork, WaitingPartsAreReportedWhenThePeerOrTheRunGoes) {
    auto b = StartPeer(2, "bob");
    auto a = StartPeer(1, "alice");
    WaitCapable(*a, *b);
    a->Engine().DropTransmits(DropFirst(b->Address(), zolt::Command::Query, 100));
    b->Engine().DropTransmits(DropFirst(a->Address(), zolt::Command::Query, 100));
    const auto fromA = a->Engine().SendLine("to bob", b->Address());
    const auto fromB = b->Engine().SendLine("to alice", a->Address());
    ASSERT_EQ(fromA.size(), 1u);
    ASSERT_EQ(fromB.size(), 1u);
    Stop(*a);

    const auto lines = a->Events().Lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "Disconnect 0");
    EXPECT_THAT(a->Events().LinesStartingWith("NotDelivered"),
                ElementsAre(Reported("NotDelivered", *b, fromA[0].id)));
    EXPECT_EQ(a->Events().LinesStartingWith("SendData").back(), kBye);

    const std::string left = "HostDisconnect " + Ip(a->Address()) + " 0";
    ASSERT_TRUE(b->Events().WaitFor(left, kWait));
    const auto bLines = b->Events().Lines();
    const auto reported =
        std::find(bLines.begin(), bLines.end(), Reported("NotDelivered", *a, fromB[0].id));
    ASSERT_NE(reported, bLines.end());
    EXPECT_LT(reported - bLines.begin(),
              std::find(bLines.begin(), bLines.end(), left) - bLines.begin());
    EXPECT_EQ(b->Events().LinesStartingWith("NotDelivered").size(), 1u);
}

}  // namespace
