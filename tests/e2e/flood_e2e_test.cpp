// End-to-end checks of the program under floods: the real program in a network namespace of
// its own, datagrams from a crowd socket in a second namespace (many source addresses behind
// one gateway address), a scripted peer (zolt_peer) in a third. Each check prints what it
// measured; the time bounds are generous and catch a program that never answers, not a slow
// one (bench/gui_flood_bench measures).

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "announce.h"
#include "crowdrange.h"
#include "crowdsocket.h"
#include "dravikprocess.h"
#include "flood.h"
#include "literal.h"
#include "ms.h"
#include "networkondisplay.h"
#include "peerdatagrams.h"
#include "peerprocess.h"
#include "stallwatch.h"
#include "tempdir.h"
#include "testnetwork.h"
#include "xsession.h"
#include "zolt/defs.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const unsigned short kPort = 8989;
// The namespaces: the program, the flooding hosts, the scripted peer.
const int kProgramNs = 1;
const int kFloodNs = 2;
const int kPeerNs = 3;

}  // namespace

class FloodEndToEnd : public NetworkOnDisplay {
protected:
    FloodEndToEnd() : NetworkOnDisplay(3) {}

    void SetUp() override {
        NetworkOnDisplay::SetUp();
        if (SetUpStopped()) return;
        m_peer = std::make_unique<PeerProcess>(ZOLT_PEER_PROGRAM, Ns(kPeerNs), "probe", kPort);
        ASSERT_TRUE(m_peer->WaitLine("READY", 5s)) << m_peer->Transcript();
    }

    SockAddr Alice() const { return SockAddr(m_net->Address(kProgramNs), kPort); }

    // alice, in the program's namespace, once the peer has answered her announcement (from
    // then on she lists the peer as announced); returns her main window.
    unsigned long StartAlice(DravikProcess::Monitor monitor = DravikProcess::Monitor::Closed) {
        m_home = std::make_unique<TempDir>("alice");
        DravikProcess::WriteConfig(m_home->Path(), "alice", kPort, monitor);
        m_alice = std::make_unique<DravikProcess>(DRAVIK_PROGRAM, Ns(kProgramNs), m_home->Path());
        EXPECT_TRUE(m_peer->WaitLine("SEND " + Literal(Ip(kProgramNs)) + " 0 [0-9]+", 15s))
            << "the peer never answered alice\n"
            << m_peer->Transcript() << m_alice->Output();
        const unsigned long main = m_x->WaitFor("dravik", m_alice->Pid(), 15s);
        EXPECT_NE(main, 0u) << "no main window\n" << m_alice->Output();
        return main;
    }

    // The socket the floods leave from, bound to the protocol's port in the flood namespace.
    CrowdSocket& Flooder() {
        if (!m_flooder) {
            m_flooder = std::make_unique<CrowdSocket>(Ns(kFloodNs), kPort);
        }
        return *m_flooder;
    }

    // The flood namespace's own address announces itself to alice as name; true once her
    // engine has answered.
    bool AnnounceFlooder(const std::string& name) {
        return AnnounceTo(Flooder(), m_net->Address(kFloodNs), Alice(), name, 5s);
    }

    // Flood settings for MESSAGEs to alice from sources.
    Flood::Settings MessagesToAlice(const std::string& body, std::vector<zolt::HostId> sources,
                                    double perSecond, unsigned long long total) const {
        return Flood::Settings{MessageDatagram(body), Alice(), std::move(sources), perSecond,
                               total};
    }

    // The text of a chat window's conversation pane (it fills the top of the window).
    std::string Conversation(unsigned long chat) { return m_x->CopyTextAt(chat, 20, 15); }

    // Waits until the conversation holds text.
    bool Shows(unsigned long chat, const std::string& text, std::string* seen) {
        for (int attempt = 0; attempt < 10; ++attempt) {
            *seen = Conversation(chat);
            if (seen->find(text) != std::string::npos) {
                return true;
            }
            std::this_thread::sleep_for(200ms);
        }
        return false;
    }

    std::string Windows() {
        std::string list;
        for (const std::string& title : m_x->Titles(m_alice->Pid())) {
            list += "  \"" + title + "\"\n";
        }
        return list;
    }

    // Members in the order they are built; they go in the reverse order, the network last.
    std::unique_ptr<PeerProcess> m_peer;
    std::unique_ptr<CrowdSocket> m_flooder;
    std::unique_ptr<TempDir> m_home;
    std::unique_ptr<DravikProcess> m_alice;
};

// 1,000 hosts that never announced themselves send alice a message each within two seconds.
// A message from a stranger opens a chat window only while a budget of 3 a minute allows,
// so she shows at most 3 of them; the peer she knows still gets through, its chat window
// opening with its line.
TEST_F(FloodEndToEnd, StrangersOpenFewWindowsAndAKnownPeerGetsThrough) {
    RouteCrowd(Ns(kFloodNs), m_net->Address(kFloodNs), Ns(kProgramNs));
    const unsigned long main = StartAlice();
    ASSERT_NE(main, 0u);

    StallWatch watch(main, 50ms);
    const Clock::time_point start = Clock::now();
    Flood flood(Flooder(), MessagesToAlice("hello from nobody", CrowdAddresses(1000), 500, 1000));
    ASSERT_TRUE(flood.WaitDone(10s)) << "the flood did not end";
    const Flood::Totals sent = flood.Counts();
    ASSERT_EQ(sent.refused, 0u) << "the crowd could not send: " << std::strerror(sent.lastError);

    const Clock::time_point asked = Clock::now();
    m_peer->Command("msg " + Ip(kProgramNs) + " still here");
    // Waited for beyond the bound, so that a slow program shows how slow it is.
    const unsigned long chat = m_x->WaitFor("Chat - probe", m_alice->Pid(), 30s);
    const Clock::duration toWindow = Clock::now() - asked;
    std::printf(
        "%llu stranger messages in %lld ms; the known peer's message opened its window "
        "after %lld ms; the main window's longest stall %lld ms\n",
        sent.sent, Ms(sent.took), Ms(toWindow), Ms(watch.Longest(start)));
    ASSERT_NE(chat, 0u) << "the known peer's message opened no window; alice's windows:\n"
                        << Windows() << m_alice->Output() << "the peer:\n"
                        << m_peer->Transcript();
    EXPECT_LT(Ms(toWindow), 5000) << "the strangers' messages held up the known peer's";
    std::string seen;
    EXPECT_TRUE(Shows(chat, "probe: still here", &seen)) << "the pane:\n" << seen;

    // A window with unread lines has their count before its title: "(1) Chat - 10.99.1.7".
    const std::regex strangerChat(R"((\([0-9]+\) )?Chat - .*)");
    const std::regex probeChat(R"((\([0-9]+\) )?Chat - probe)");
    size_t strangers = 0;
    for (const std::string& title : m_x->Titles(m_alice->Pid())) {
        strangers += std::regex_match(title, strangerChat) && !std::regex_match(title, probeChat);
    }
    // 3 at once, then one more every 20 s (3 a minute): a program slow to handle the flood
    // may have earned more by the time it got to the later messages.
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - start);
    const size_t allowed = 3 + static_cast<size_t>(seconds.count() / 20);
    EXPECT_GE(strangers, 1u) << "no stranger's message reached alice: the flood checked nothing";
    EXPECT_LE(strangers, allowed) << "alice's windows:\n" << Windows();
}

// A peer alice knows sends her MESSAGEs as fast as one sendmmsg loop can for 5 s. Her main
// window keeps answering the window manager's ping throughout, and her chat window with the
// peer says that lines were held back.
TEST_F(FloodEndToEnd, OnePeerFloodLeavesTheMainWindowAnswering) {
    const unsigned long main = StartAlice();
    ASSERT_NE(main, 0u);
    ASSERT_TRUE(AnnounceFlooder("flooder")) << "alice never answered the flooder's INIT";

    StallWatch watch(main, 50ms);
    const Clock::time_point start = Clock::now();
    Flood flood(Flooder(), MessagesToAlice("flood", {m_net->Address(kFloodNs)}, 0, 0));
    std::this_thread::sleep_for(5s);
    flood.Stop();
    ASSERT_TRUE(flood.WaitDone(5s));
    // A backlog left behind would stall the window after the flood: watch a little longer.
    std::this_thread::sleep_for(1s);
    const Clock::duration worst = watch.Longest(start);
    const size_t answered = watch.Answered();
    watch.Stop();
    const Flood::Totals sent = flood.Counts();
    std::printf(
        "%llu MESSAGEs in %lld ms (%.0f a second); %zu pings answered, the slowest "
        "after %lld ms\n",
        sent.sent, Ms(sent.took),
        static_cast<double>(sent.sent) / std::chrono::duration<double>(sent.took).count(), answered,
        Ms(worst));
    EXPECT_LT(worst, 2s) << "the main window stopped answering during the flood";

    const unsigned long chat = m_x->WaitFor("Chat - flooder", m_alice->Pid(), 5s);
    ASSERT_NE(chat, 0u) << "the flood opened no chat window; alice's windows:\n" << Windows();
    std::string seen;
    EXPECT_TRUE(Shows(chat, " lines from flooder not shown: too fast)", &seen)) << "the pane:\n"
                                                                                << seen;
}

// Closing the main window while a peer floods alice and her protocol monitor is open ends
// the program promptly with status 0, and her BYE reaches the other peer.
TEST_F(FloodEndToEnd, CloseDuringFloodWithMonitorOpenExits) {
    const unsigned long main = StartAlice(DravikProcess::Monitor::OpenAtStart);
    ASSERT_NE(main, 0u);
    ASSERT_NE(m_x->WaitFor("Protocol monitor", m_alice->Pid(), 10s), 0u)
        << "no protocol monitor; alice's windows:\n"
        << Windows();
    ASSERT_TRUE(AnnounceFlooder("flooder")) << "alice never answered the flooder's INIT";
    const size_t from = m_peer->LineCount();

    Flood flood(Flooder(), MessagesToAlice("flood", {m_net->Address(kFloodNs)}, 0, 0));
    std::this_thread::sleep_for(2s);
    const Clock::time_point closed = Clock::now();
    m_x->Close(main);
    const std::optional<int> status = m_alice->Process().Wait(5s);
    const Clock::duration took = Clock::now() - closed;
    flood.Stop();
    std::printf("closed during a flood of %llu MESSAGEs; %s after %lld ms\n", flood.Counts().sent,
                status ? "exited" : "still running", Ms(took));
    ASSERT_TRUE(status) << "still running 5 s after the close\n" << m_alice->Output();
    EXPECT_EQ(*status, 0) << m_alice->Output();
    EXPECT_TRUE(m_peer->WaitLine("HOST_DISCONNECT " + Literal(Ip(kProgramNs)) + " 0", 5s, from))
        << "no BYE from alice\n"
        << m_peer->Transcript();
}
