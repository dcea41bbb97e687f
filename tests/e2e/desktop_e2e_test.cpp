// End-to-end checks of the main window's desktop habits between real programs and scripted
// peers (see EndToEnd): a nick changed in the settings reaches the peers at once, and one line
// to several selected peers reaches each of them once.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "dravikprocess.h"
#include "endtoend.h"
#include "literal.h"
#include "peerprocess.h"
#include "waitfor.h"

namespace {

using namespace std::chrono_literals;

const int kAliceNs = 1;
const int kBobNs = 2;
const int kCarolNs = 3;

using DesktopEndToEnd = EndToEnd;

TEST_F(DesktopEndToEnd, ANickChangedInTheSettingsReachesPeersAtOnce) {
    auto peer = StartPeer(kBobNs, "probe");
    auto alice = StartListed(kAliceNs, "alice", *peer);
    const unsigned long main = MainWindow(*alice);
    ASSERT_NE(main, 0u);
    ASSERT_TRUE(m_x->Activate(main));
    ASSERT_TRUE(m_x->Key("alt+t"));
    ASSERT_TRUE(m_x->Key("s"));
    const unsigned long settings = m_x->WaitFor("Settings", alice->Pid(), 10s);
    ASSERT_NE(settings, 0u) << "Tools > Settings opened nothing\n" << m_x->Describe();
    // The port field has the keyboard; the nick is the next field.
    ASSERT_TRUE(m_x->Key("Tab"));
    ASSERT_TRUE(m_x->Key("ctrl+a"));
    ASSERT_TRUE(m_x->Type("alicia"));
    ASSERT_TRUE(m_x->Key("Return"));

    const std::string renamed = "HOST_CONNECT " + Literal(Ip(kAliceNs)) + " alicia";
    EXPECT_TRUE(peer->WaitLine(renamed, 5s)) << peer->Transcript();
    EXPECT_TRUE(WaitFor("the main window's title to name the new nick", [&] {
        return m_x->Title(main) == "alicia \u2014 dravik";
    })) << m_x->Title(main);
    // Without a new announcement to answer: the peer sent no INIT back.
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(peer->Matching(renamed).size(), 1u) << peer->Transcript();
}

TEST_F(DesktopEndToEnd, OneLineToSeveralPeersReachesEachOnce) {
    auto bob = StartPeer(kBobNs, "bob", 8989, {"--plain"});
    auto carol = StartPeer(kCarolNs, "carol", 8989, {"--plain"});
    auto alice = StartListed(kAliceNs, "alice", *bob);
    ASSERT_TRUE(carol->WaitLine("HOST_CONNECT " + Literal(Ip(kAliceNs)) + " alice", 10s))
        << carol->Transcript();
    const unsigned long main = MainWindow(*alice);
    ASSERT_NE(main, 0u);
    ASSERT_TRUE(m_x->Activate(main));
    // From the filter box down into the list, then the second row joins the selection.
    ASSERT_TRUE(m_x->Key("ctrl+f"));
    ASSERT_TRUE(m_x->Key("Down"));
    ASSERT_TRUE(m_x->Key("shift+Down"));
    ASSERT_TRUE(m_x->Key("alt+n"));
    ASSERT_TRUE(m_x->Key("m"));
    const unsigned long prompt = m_x->WaitFor("Message to several peers", alice->Pid(), 10s);
    ASSERT_NE(prompt, 0u) << "Network > Message to several opened nothing\n" << m_x->Describe();
    ASSERT_TRUE(m_x->Type("hello both"));
    ASSERT_TRUE(m_x->Key("Return"));

    for (PeerProcess* peer : {bob.get(), carol.get()}) {
        EXPECT_TRUE(peer->WaitLine("MESSAGE " + Literal(Ip(kAliceNs)) + " hello both", 5s))
            << peer->Transcript();
    }
    std::this_thread::sleep_for(1s);
    for (PeerProcess* peer : {bob.get(), carol.get()}) {
        EXPECT_EQ(peer->Matching("MESSAGE .* hello both").size(), 1u) << peer->Transcript();
    }
}

}  // namespace
