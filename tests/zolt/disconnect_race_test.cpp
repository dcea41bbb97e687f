// Disconnect from another thread at any moment of a run, while a third thread sends: the
// stop is never lost, BYE is the last datagram on the wire, and the run's HandleDisconnect is
// its last notification. Repeated many times; the ThreadSanitizer stage runs it too.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "enginepeer.h"
#include "polluntil.h"
#include "testnetwork.h"
#include "zolt/datagram.h"
#include "zolt/message.h"

namespace {

const unsigned short kPort = 8989;
const int kRounds = 150;

// Every datagram waiting on the socket, oldest first; waits until none has come for a while.
std::vector<unsigned> DrainTypes(SockUDP& socket) {
    std::vector<unsigned> types;
    unsigned char buf[4096];
    for (;;) {
        if (!socket.IsDataAvailable(20000)) {
            return types;
        }
        SockAddr from;
        bool truncated = false;
        const int got = socket.RecvFrom(buf, sizeof buf, from, truncated);
        if (got >= static_cast<int>(zolt::kHeaderSize)) {
            types.push_back(zolt::PacketTypeOf(buf));
        }
    }
}

// The lines a run reported, from its first send on.
std::vector<std::string> RunLines(const std::vector<std::string>& lines) {
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].rfind("SendData", 0) == 0) {
            return std::vector<std::string>(lines.begin() + i, lines.end());
        }
    }
    return {};
}

TEST(DisconnectRace, NeverLostAndByeIsLast) {
    if (!TestNetwork::Allowed()) {
        GTEST_SKIP() << "network namespaces need root";
    }
    TestNetwork network("zt", 2);
    auto listener = OpenSocketIn(network.Namespace(2), kPort);
    std::mt19937 random(12345);
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        EnginePeer peer(network.Namespace(1), "racer", network.Address(1), kPort);
        const int spin = std::uniform_int_distribution<int>(0, 3000)(random);
        std::thread stopper([&] {
            for (volatile int i = 0; i < spin; ++i) {
            }
            peer.Engine().Disconnect();
            peer.Engine().Disconnect();
        });
        std::thread sender([&] {
            for (int i = 0; i < 5; ++i) {
                peer.Engine().Send(zolt::Message("x"), network.Address(2));
                peer.Engine().SendLine("line", network.Address(2));
            }
        });
        peer.StartConnect();
        stopper.join();
        sender.join();
        // A stop asked for before the run opened finds no run: once it has opened (or has
        // already ended), this one always does.
        const auto opened = [&] {
            return peer.Engine().IsConnected() || !peer.ConnectResults().empty();
        };
        while (!opened()) {
            std::this_thread::yield();
        }
        peer.Engine().Disconnect();
        ASSERT_TRUE(peer.WaitIdle(std::chrono::seconds(5))) << "the stop request was lost";

        const std::vector<std::string> run = RunLines(peer.Events().Lines());
        // After the run's own HandleDisconnect only the reports of stop requests that found
        // no run any more may follow.
        const auto end = std::find_if(run.begin(), run.end(), [](const std::string& line) {
            return line.rfind("Disconnect", 0) == 0;
        });
        EXPECT_TRUE(run.empty() || end != run.end()) << "the run never reported its end";
        for (auto it = end; it != run.end(); ++it) {
            EXPECT_EQ(*it, "Disconnect 0") << "a notification after the run's end";
        }
        const std::vector<unsigned> wire = DrainTypes(*listener);
        if (!wire.empty()) {
            EXPECT_EQ(wire.back(), static_cast<unsigned>(zolt::PACKET_BYE))
                << "a datagram left after BYE";
        }
    }
}

// The narrowest case of the race above, made certain: a send handed in between Open and Run,
// then a stop before the run announces itself. The run ends in silence, and the senders are
// told that nothing left rather than their message or line going out with no BYE after it.
TEST(DisconnectRace, StopBeforeTheAnnouncementSendsNothing) {
    if (!TestNetwork::Allowed()) {
        GTEST_SKIP() << "network namespaces need root";
    }
    TestNetwork network("zt", 2);
    auto listener = OpenSocketIn(network.Namespace(2), kPort);
    EnginePeer peer(network.Namespace(1), "early", network.Address(1), kPort);
    peer.RunInside([&] {
        ASSERT_TRUE(peer.Engine().Open());
        bool sent = true;
        std::thread sender(
            [&] { sent = peer.Engine().Send(zolt::Message("x"), network.Address(2)); });
        std::vector<zolt::SentPart> parts(1);
        std::thread liner([&] { parts = peer.Engine().SendLine("y", network.Address(2)); });
        // Both are handed in and wait for the run: the case this test is about.
        EXPECT_TRUE(PollUntil([&] { return peer.Engine().waitingRequests() == 2; },
                              std::chrono::seconds(5)));
        peer.Engine().Disconnect();
        peer.Engine().Run();
        sender.join();
        liner.join();
        EXPECT_FALSE(sent);
        EXPECT_TRUE(parts.empty());
    });
    EXPECT_THAT(DrainTypes(*listener), ::testing::IsEmpty());
    EXPECT_EQ(peer.Events().Count("Disconnect 0"), 1u);
}

}  // namespace
