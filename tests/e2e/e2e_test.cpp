// End-to-end checks: real dravik programs, each in a network namespace of its own on a
// private bridge, with its own home directory, all showing their windows on one X display,
// driven with real input events; a scripted peer (zolt_peer) in a further namespace
// watches the network.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "dravikprocess.h"
#include "e2eenvironment.h"
#include "literal.h"
#include "peerescape.h"
#include "peerprocess.h"
#include "tempdir.h"
#include "testnetwork.h"
#include "xsession.h"
#include "zolt/defs.h"

namespace {

using namespace std::chrono_literals;

const char* const kPolish =
    "za\xc5\xbc\xc3\xb3\xc5\x82\xc4\x87 g\xc4\x99\xc5\x9bl\xc4\x85 "
    "ja\xc5\xba\xc5\x84";  // "zażółć gęślą jaźń" in UTF-8

// Rows of the contact list: 16 pixels plus 2 pixels of margin above and below.
const int kRowHeight = 20;

bool IsWhite(uint32_t pixel) {
    return pixel == 0xFFFFFF;
}

// The first pixel row of the contact list in a picture of the main window, or -1: the list
// fills the window under the menu bar and has a white background. Valid while no row is
// selected (a selected row has another background).
int FindListTop(const XSession::Image& image) {
    for (int y = 0; y + 8 < image.height; ++y) {
        bool white = true;
        for (int dy = 0; dy < 8 && white; ++dy) {
            white = IsWhite(image.At(1, y + dy)) && IsWhite(image.At(2, y + dy));
        }
        if (white) {
            return y;
        }
    }
    return -1;
}

// True when the row of a list starting at top shows ink right of the icon column (its
// nickname).
bool RowHasInk(const XSession::Image& image, int top, int row) {
    const int y0 = top + row * kRowHeight + 2;
    for (int y = y0; y < y0 + 16 && y < image.height; ++y) {
        for (int x = 24; x < 60 && x < image.width; ++x) {
            if ((image.At(x, y) & 0xFF) < 0x80) {
                return true;
            }
        }
    }
    return false;
}

// Where the tests put windows, so that none covers another (the pixels of a covered window
// cannot be read): each program's main window in a row along the top left, the chat windows
// of the first two programs to the right of them, one program's above the other's.
const int kMainLeft = 20;
const int kMainTop = 40;
const int kMainStep = 230;
const int kChatLeft = 500;
const int kChatStep = 40;
const int kChatRowOfPrograms = 480;

}  // namespace

class EndToEnd : public testing::Test {
protected:
    void SetUp() override {
        if (geteuid() != 0) {
            GTEST_SKIP() << "network namespaces need root";
        }
        ASSERT_TRUE(E2EEnvironment::DisplayOk()) << "no usable X display";
        m_net = std::make_unique<TestNetwork>("zt", 4);
        m_x = std::make_unique<XSession>();
    }

    std::string Ns(int i) const { return m_net->Namespace(i); }
    std::string Ip(int i) const { return zolt::HostIdToString(m_net->Address(i)); }

    std::string NewHome(const std::string& tag) {
        m_homes.push_back(std::make_unique<TempDir>(tag));
        return m_homes.back()->Path();
    }

    std::unique_ptr<PeerProcess> StartPeer(int ns, const std::string& name,
                                           unsigned short port = 8989) {
        auto peer = std::make_unique<PeerProcess>(ZOLT_PEER_PROGRAM, Ns(ns), name, port);
        EXPECT_TRUE(peer->WaitLine("READY", 5s)) << peer->Transcript();
        return peer;
    }

    std::unique_ptr<DravikProcess> StartDravik(int ns, const std::string& home) {
        auto program = std::make_unique<DravikProcess>(DRAVIK_PROGRAM, Ns(ns), home);
        m_slots[program->Pid()] = static_cast<int>(m_slots.size());
        return program;
    }

    // A program with a written configuration that the peer has seen join.
    std::unique_ptr<DravikProcess> StartListed(int ns, const std::string& nick, PeerProcess& peer) {
        const std::string home = NewHome(nick);
        DravikProcess::WriteConfig(home, nick);
        const size_t from = peer.LineCount();
        auto program = StartDravik(ns, home);
        EXPECT_TRUE(peer.WaitLine("HOST_CONNECT " + Literal(Ip(ns)) + " " + nick, 15s, from))
            << nick << " never announced itself\n"
            << peer.Transcript() << program->Output();
        MainWindow(*program);
        return program;
    }

    // The program's main window, moved to its place the first time it is seen.
    unsigned long MainWindow(DravikProcess& program) {
        const unsigned long window = m_x->WaitFor("dravik", program.Pid(), 15s);
        EXPECT_NE(window, 0u) << "no main window\n" << program.Output();
        if (window != 0 && m_placed.insert(window).second) {
            EXPECT_TRUE(
                m_x->Move(window, kMainLeft + kMainStep * m_slots[program.Pid()], kMainTop));
        }
        return window;
    }

    // The program's chat window with peerNick once it is shown, moved to the program's chat
    // place number place.
    unsigned long ChatWindow(DravikProcess& program, const std::string& peerNick, int place) {
        const unsigned long chat = m_x->WaitFor("Chat - " + peerNick, program.Pid(), 5s);
        if (chat != 0 && m_placed.insert(chat).second) {
            const int top = kMainTop + kChatRowOfPrograms * m_slots[program.Pid()];
            EXPECT_TRUE(m_x->Move(chat, kChatLeft + kChatStep * place, top + kChatStep * place));
        }
        return chat;
    }

    // The first pixel row of the main window's contact list: as found together with a drawn
    // row, and remembered from then on (a selected row hides it), else measured now.
    int ListTop(unsigned long mainWindow, const XSession::Image& image) {
        const auto known = m_listTops.find(mainWindow);
        return known == m_listTops.end() ? FindListTop(image) : known->second;
    }

    // Waits until row has been drawn. Until a row has been seen, the list is looked for in
    // every picture anew: a window just mapped, moved or raised may still show stale pixels.
    bool RowShown(unsigned long mainWindow, int row) {
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        do {
            const XSession::Image image = m_x->Grab(mainWindow);
            const int top = ListTop(mainWindow, image);
            if (top >= 0 && RowHasInk(image, top, row)) {
                m_listTops[mainWindow] = top;
                return true;
            }
            std::this_thread::sleep_for(50ms);
        } while (std::chrono::steady_clock::now() < deadline);
        return false;
    }

    // Double-clicks a contact-list row and waits for the chat window it opens.
    unsigned long OpenChat(DravikProcess& program, int row, const std::string& peerNick) {
        const unsigned long main = MainWindow(program);
        EXPECT_TRUE(m_x->Activate(main));
        if (!RowShown(main, row)) {
            const std::string shot = "/tmp/dravik-e2e-main-" + std::to_string(getpid()) + ".ppm";
            m_x->Save(main, shot);
            ADD_FAILURE() << "row " << row << " never drawn; the main window: " << shot
                          << "\nwindows, bottom first:\n"
                          << m_x->Describe() << "program output:\n"
                          << program.Output();
        }
        const int top = ListTop(main, m_x->Grab(main));
        EXPECT_GE(top, 0) << "contact list not found in the main window";
        m_x->DoubleClick(main, 40, top + row * kRowHeight + kRowHeight / 2);
        const unsigned long chat = ChatWindow(program, peerNick, row);
        EXPECT_NE(chat, 0u) << "double click on row " << row << " opened no \"Chat - " << peerNick
                            << "\"";
        return chat;
    }

    // Puts the focus into a chat window's input field, at its bottom left.
    void FocusInput(unsigned long chat) {
        ASSERT_TRUE(m_x->Activate(chat));
        ASSERT_TRUE(m_x->Click(chat, 20, m_x->Geometry(chat).height - 20));
    }

    // Types a line into a chat window's input field and sends it with Enter.
    void TypeLine(unsigned long chat, const std::string& text) {
        FocusInput(chat);
        ASSERT_TRUE(m_x->Type(text));
        ASSERT_TRUE(m_x->Key("Return"));
    }

    void PasteLine(unsigned long chat, const std::string& text) {
        ASSERT_TRUE(m_x->SetClipboard(text));
        FocusInput(chat);
        ASSERT_TRUE(m_x->Key("ctrl+v"));
        ASSERT_TRUE(m_x->Key("Return"));
    }

    // The conversation pane's text: it fills the top of the chat window.
    std::string Conversation(unsigned long chat) { return m_x->CopyTextAt(chat, 20, 15); }

    // Waits until the conversation holds a line "<time> label: text".
    bool ShowsLine(unsigned long chat, const std::string& label, const std::string& text,
                   std::string* seen = nullptr) {
        const std::regex line("(^|\n)[^\n]* " + Literal(label) + ": " + Literal(text) + "\n");
        std::string content;
        for (int attempt = 0; attempt < 10; ++attempt) {
            content = Conversation(chat);
            if (std::regex_search(content, line)) {
                return true;
            }
            std::this_thread::sleep_for(200ms);
        }
        if (seen != nullptr) {
            *seen = content;
        }
        return false;
    }

    std::unique_ptr<TestNetwork> m_net;
    std::vector<std::unique_ptr<TempDir>> m_homes;
    std::unique_ptr<XSession> m_x;
    std::map<unsigned long, int> m_listTops;
    std::map<pid_t, int> m_slots;      // programs in the order they were started
    std::set<unsigned long> m_placed;  // windows already moved to their place
};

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
    // The refusal goes to the toolkit's error log, which shows it in a message box; the
    // process ends once the box is answered.
    const unsigned long box = m_x->WaitFor("dravik Error", second->Pid(), 10s);
    EXPECT_NE(box, 0u) << "no error message box\n" << second->Output();
    EXPECT_TRUE(m_x->Find("dravik", second->Pid()).empty()) << "the refused start has a window";
    if (box != 0) {
        m_x->Activate(box);
        m_x->Key("Return");
    }
    const std::optional<int> status = second->Process().Wait(10s);
    ASSERT_TRUE(status) << "the second instance is still running\n" << second->Output();
    EXPECT_EQ(*status, 255) << second->Output();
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
