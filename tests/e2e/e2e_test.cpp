// End-to-end checks: real dravik programs, each in a network namespace of its own on a
// private bridge, with its own home directory, all showing their windows on one X display,
// driven with real input events; a scripted peer (zolt_peer) in a further namespace
// watches the network.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <thread>

#include "dravikprocess.h"
#include "endtoend.h"
#include "literal.h"
#include "peerescape.h"
#include "peerprocess.h"

namespace {

using namespace std::chrono_literals;

const char* const kPolish =
    "za\xc5\xbc\xc3\xb3\xc5\x82\xc4\x87 g\xc4\x99\xc5\x9bl\xc4\x85 "
    "ja\xc5\xba\xc5\x84";  // "zażółć gęślą jaźń" in UTF-8

}  // namespace

// alice and bob, in two namespaces, find each other; a double click on bob's row opens
// alice's chat with him, and a line typed there appears in the chat window that opens on
// bob's side (and the answer travels back). The peer in a third namespace sees both join
// and no message: chat messages are unicast.
TEST_F(EndToEnd, TwoProgramsListEachOtherAndChat) {
    auto peer = StartPeer(3, "probe");
    auto alice = StartListed(1, "alice", *peer);
    auto bob = StartListed(2, "bob", *peer);
    ASSERT_TRUE(peer->WaitLine("STATUS " + Literal(Ip(1)) + " 1 ", 5s)) << peer->Transcript();
    ASSERT_TRUE(peer->WaitLine("STATUS " + Literal(Ip(2)) + " 1 ", 5s)) << peer->Transcript();

    // alice's rows in arrival order: the peer (which answered her announcement), then bob.
    const unsigned long aliceChat = OpenChat(*alice, 1, "bob");
    ASSERT_NE(aliceChat, 0u);
    EXPECT_TRUE(m_x->Find("Chat - probe", alice->Pid()).empty());
    TypeLine(aliceChat, "hello bob");

    const unsigned long bobChat = ChatWindow(*bob, "alice", 0);
    ASSERT_NE(bobChat, 0u) << "bob's chat window for alice never appeared\n" << bob->Output();
    std::string seen;
    EXPECT_TRUE(ShowsLine(bobChat, "alice", "hello bob", &seen)) << "bob's pane:\n" << seen;
    EXPECT_TRUE(ShowsLine(aliceChat, "me", "hello bob", &seen)) << "alice's pane:\n" << seen;

    TypeLine(bobChat, "hi alice");
    EXPECT_TRUE(ShowsLine(aliceChat, "bob", "hi alice", &seen)) << "alice's pane:\n" << seen;

    EXPECT_TRUE(peer->Matching("MESSAGE .*").empty()) << peer->Transcript();
    EXPECT_TRUE(alice->Process().Running());
    EXPECT_TRUE(bob->Process().Running());
}

// Under a UTF-8 locale a Polish line, typed or pasted, leaves as exactly its UTF-8 bytes,
// and the same bytes from a peer show as that text; between two programs it arrives as
// typed.
TEST_F(EndToEnd, Utf8TextTravelsAsItsBytes) {
    auto peer = StartPeer(3, "probe");
    auto alice = StartListed(1, "alice", *peer);
    auto bob = StartListed(2, "bob", *peer);
    const std::string expected = "MESSAGE " + Literal(Ip(1)) + " " + Literal(PeerEscape(kPolish));

    const unsigned long toPeer = OpenChat(*alice, 0, "probe");
    ASSERT_NE(toPeer, 0u);
    PasteLine(toPeer, kPolish);
    size_t index = 0;
    EXPECT_TRUE(peer->WaitLine(expected, 5s, 0, &index))
        << "pasted text, as the peer received it:\n"
        << peer->Transcript();

    TypeLine(toPeer, kPolish);
    EXPECT_TRUE(peer->WaitLine(expected, 5s, index + 1)) << "typed text, as the peer received it:\n"
                                                         << peer->Transcript();

    peer->Command("msg " + Ip(1) + " " + PeerEscape(kPolish));
    std::string seen;
    EXPECT_TRUE(ShowsLine(toPeer, "probe", kPolish, &seen)) << "alice's pane:\n" << seen;

    const unsigned long toBob = OpenChat(*alice, 1, "bob");
    ASSERT_NE(toBob, 0u);
    PasteLine(toBob, kPolish);
    const unsigned long bobChat = ChatWindow(*bob, "alice", 0);
    ASSERT_NE(bobChat, 0u) << bob->Output();
    EXPECT_TRUE(ShowsLine(bobChat, "alice", kPolish, &seen)) << "bob's pane:\n" << seen;
}

// One login runs the program once: a second start with the same home directory ends with
// status 255; a start with another home directory (another lock file) runs normally.
TEST_F(EndToEnd, SecondInstanceIsRefused) {
    auto peer = StartPeer(3, "probe");
    const std::string home = NewHome("alice");
    DravikProcess::WriteConfig(home, "alice");
    auto first = StartDravik(1, home);
    ASSERT_NE(MainWindow(*first), 0u);

    auto second = StartDravik(2, home);
    // The refusal is a line on stderr, with no box to answer: the process ends by itself
    // (secondstart_e2e_test.cpp: and the running program's window comes to the front).
    const std::optional<int> status = second->Process().Wait(10s);
    ASSERT_TRUE(status) << "the second instance is still running\n"
                        << second->Output() << m_x->Describe();
    EXPECT_EQ(*status, 255) << second->Output();
    EXPECT_NE(second->Output().find("Another program instance is already running"),
              std::string::npos)
        << second->Output();
    EXPECT_TRUE(peer->Matching("RECV " + Literal(Ip(2)) + " .*").empty())
        << "the refused instance sent datagrams\n"
        << peer->Transcript();
    EXPECT_TRUE(first->Process().Running());

    const std::string otherHome = NewHome("alice2");
    DravikProcess::WriteConfig(otherHome, "alice2");
    auto third = StartDravik(2, otherHome);
    EXPECT_TRUE(peer->WaitLine("HOST_CONNECT " + Literal(Ip(2)) + " alice2", 15s))
        << peer->Transcript() << third->Output();
    EXPECT_TRUE(third->Process().Running());
}

// A LAN without a gateway (a lab switch, two laptops on a cable): the only route is the
// LAN's own. The program announces on that LAN's broadcast address, is listed, and shows
// no error.
TEST_F(EndToEnd, LanWithoutDefaultRouteIsJoinedQuietly) {
    for (int ns : {1, 3}) {
        ASSERT_EQ(std::system(("ip -n " + Ns(ns) + " route del default").c_str()), 0);
    }
    auto peer = StartPeer(3, "probe");
    auto alice = StartListed(1, "alice", *peer);
    EXPECT_TRUE(peer->WaitLine("STATUS " + Literal(Ip(1)) + " 1 ", 5s)) << peer->Transcript();
    // alice lists the peer from its answer: the peer's answer reached her by unicast.
    EXPECT_TRUE(peer->WaitLine("SEND " + Literal(Ip(1)) + " 0 296", 5s)) << peer->Transcript();
    std::this_thread::sleep_for(1s);
    EXPECT_TRUE(m_x->Find("dravik Error", alice->Pid()).empty())
        << "an error box\n"
        << m_x->Describe() << alice->Output();
    EXPECT_EQ(alice->Output().find("Cannot send"), std::string::npos) << alice->Output();
}

// Leaving by any of the main window's ways broadcasts BYE, ends the process with status 0
// and writes dravik.cfg with the window position.
TEST_F(EndToEnd, ByeAndConfigurationAtExit) {
    struct Case {
        const char* name;
        const char* keys;  // nullptr: the window manager's close request
    };
    const Case cases[] = {
        {"close button", nullptr},
        {"Quit accelerator", "ctrl+q"},
        {"Network menu, Quit", "alt+n"},
    };
    auto peer = StartPeer(3, "probe");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t from = peer->LineCount();
        auto alice = StartListed(1, "alice", *peer);
        const unsigned long main = MainWindow(*alice);
        ASSERT_NE(main, 0u);
        ASSERT_TRUE(m_x->Move(main, 200, 150));
        ASSERT_TRUE(m_x->Activate(main));
        if (c.keys == nullptr) {
            m_x->Close(main);
        } else {
            ASSERT_TRUE(m_x->Key(c.keys));
            if (std::string(c.keys) == "alt+n") {
                ASSERT_TRUE(m_x->Key("q"));
            }
        }
        EXPECT_TRUE(peer->WaitLine("HOST_DISCONNECT " + Literal(Ip(1)) + " 0", 10s, from))
            << peer->Transcript();
        const std::optional<int> status = alice->Process().Wait(10s);
        ASSERT_TRUE(status) << "still running after the close\n" << alice->Output();
        EXPECT_EQ(*status, 0) << alice->Output();

        const std::string home = m_homes.back()->Path();
        const std::string config = DravikProcess::ReadConfig(home);
        const size_t group = config.find("[MainWindow/Position]\n");
        ASSERT_NE(group, std::string::npos) << config;
        const std::string section =
            config.substr(group, config.find("\n[", group + 1) - group) + "\n";
        std::smatch x, y;
        ASSERT_TRUE(std::regex_search(section, x, std::regex(R"(\nx=(-?\d+)\n)"))) << config;
        ASSERT_TRUE(std::regex_search(section, y, std::regex(R"(\ny=(-?\d+)\n)"))) << config;
        // The window was moved away from the default (0, 0) before it closed.
        EXPECT_GT(std::stoi(x[1]), 0) << config;
        EXPECT_GT(std::stoi(y[1]), 0) << config;
        EXPECT_NE(config.find("Nick=alice"), std::string::npos) << config;
    }
}

// With no dravik.cfg the main window appears and the settings dialog opens before anything
// is sent; the first INIT after confirming it carries the nickname and goes to the port
// that were entered.
TEST_F(EndToEnd, FirstStartAsksForSettingsBeforeJoining) {
    auto onDefault = StartPeer(2, "probe8989", 8989);
    auto onChosen = StartPeer(3, "probe7777", 7777);
    const std::string home = NewHome("first");
    auto program = StartDravik(1, home);

    ASSERT_NE(MainWindow(*program), 0u);
    const unsigned long dialog = m_x->WaitFor("Settings", program->Pid(), 15s);
    ASSERT_NE(dialog, 0u) << "no settings dialog\n" << program->Output();
    std::this_thread::sleep_for(1s);
    const std::string fromProgram = "RECV " + Literal(Ip(1)) + " .*";
    EXPECT_TRUE(onDefault->Matching(fromProgram).empty()) << onDefault->Transcript();
    EXPECT_TRUE(onChosen->Matching(fromProgram).empty()) << onChosen->Transcript();

    // The port field has the focus first; then the nickname.
    ASSERT_TRUE(m_x->Activate(dialog));
    ASSERT_TRUE(m_x->Key("ctrl+a"));
    ASSERT_TRUE(m_x->Type("7777"));
    ASSERT_TRUE(m_x->Key("Tab"));
    ASSERT_TRUE(m_x->Key("ctrl+a"));
    ASSERT_TRUE(m_x->Type("carol"));
    // OK by its mnemonic; Enter (the default button) if that did not close the dialog.
    ASSERT_TRUE(m_x->Key("alt+o"));
    if (!m_x->WaitGone("Settings", program->Pid(), 2s)) {
        ASSERT_TRUE(m_x->Key("Return"));
    }
    EXPECT_TRUE(m_x->WaitGone("Settings", program->Pid(), 5s)) << "the dialog stayed open";

    const std::optional<std::string> first = onChosen->WaitLine(fromProgram, 10s);
    ASSERT_TRUE(first) << onChosen->Transcript();
    EXPECT_EQ(*first, "RECV " + Ip(1) + " 0 296") << "the first datagram was no INIT\n"
                                                  << onChosen->Transcript();
    EXPECT_TRUE(onChosen->WaitLine("HOST_CONNECT " + Literal(Ip(1)) + " carol", 5s))
        << onChosen->Transcript();
    EXPECT_TRUE(onDefault->Matching(fromProgram).empty()) << onDefault->Transcript();

    const unsigned long main = MainWindow(*program);
    m_x->Close(main);
    ASSERT_TRUE(program->Process().Wait(10s)) << program->Output();
    const std::string config = DravikProcess::ReadConfig(home);
    EXPECT_NE(config.find("Port=7777"), std::string::npos) << config;
    EXPECT_NE(config.find("Nick=carol"), std::string::npos) << config;
}
