// End-to-end checks of chatting between real programs (see EndToEnd): where the keyboard
// stays when a line comes in, unread counts, receipts and retries between two programs and
// plain lines to an older client, long lines, bytes that are no UTF-8, the history across a
// restart and a crash, and the desktop notification of a line (ChatNotification: only under
// scripts/with-notifications.sh, ctest's e2e.chat_notifications).

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "conversationline.h"
#include "dravikprocess.h"
#include "endtoend.h"
#include "literal.h"
#include "ms.h"
#include "notificationrecord.h"
#include "peerescape.h"
#include "peerprocess.h"
#include "waitfor.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const char* const kSent = ConversationLine::kSent;
const char* const kDelivered = ConversationLine::kDelivered;
const char* const kNotDelivered = ConversationLine::kNotDelivered;

// The namespaces of the programs and of the scripted peer.
const int kAliceNs = 1;
const int kBobNs = 2;
const int kPeerNs = 3;

// A line as a person reads it in the pane, for comparisons that print well.
std::string Read(const ConversationLine& line) {
    return line.label.empty() ? line.text : line.label + ": " + line.text + line.mark;
}

std::vector<std::string> Read(const std::vector<ConversationLine>& lines) {
    std::vector<std::string> read;
    for (const ConversationLine& line : lines) {
        read.push_back(Read(line));
    }
    return read;
}

size_t Count(const std::vector<ConversationLine>& lines, const std::string& label,
             const std::string& text) {
    size_t count = 0;
    for (const ConversationLine& line : lines) {
        count += line.label == label && line.text == text;
    }
    return count;
}

// The texts of label's lines, joined in their order.
std::string Joined(const std::vector<ConversationLine>& lines, const std::string& label) {
    std::string joined;
    for (const ConversationLine& line : lines) {
        if (line.label == label) {
            joined += line.text;
        }
    }
    return joined;
}

}  // namespace

class ChatEndToEnd : public EndToEnd {
protected:
    std::vector<ConversationLine> Lines(unsigned long chat) {
        return ConversationLine::Split(Conversation(chat));
    }

    // Waits until window's title is exactly title (an unread count is part of it).
    testing::AssertionResult TitleBecomes(unsigned long window, const std::string& title) {
        std::string last;
        testing::AssertionResult result = WaitFor("the title \"" + title + "\"", [&] {
            last = m_x->Title(window);
            return last == title;
        });
        if (!result) {
            result << "; it is \"" << last << "\"";
        }
        return result;
    }

    // Waits until window's title starts with the unread count "(count) ", or with none for 0
    // (what follows, "dravik" or "<nick> — dravik" for a main window, is not looked at).
    testing::AssertionResult UnreadBecomes(unsigned long window, int count) {
        static const std::regex counted(R"(\(([0-9]+)\) .*)");
        std::string last;
        testing::AssertionResult result =
            WaitFor("an unread count of " + std::to_string(count) + " in a title", [&] {
                last = m_x->Title(window);
                std::smatch match;
                const int shown =
                    std::regex_match(last, match, counted) ? std::stoi(match[1].str()) : 0;
                return shown == count;
            });
        if (!result) {
            result << "; the title is \"" << last << "\"";
        }
        return result;
    }

    // Takes the link of namespace ns down (what is sent to it is lost) or brings it up again.
    void SetLink(int ns, bool up) {
        const std::string ip = "ip -n " + Ns(ns) + " ";
        ASSERT_EQ(std::system((ip + "link set eth0 " + (up ? "up" : "down")).c_str()), 0);
        if (up) {
            // A link going down takes its routes with it; the LAN's own comes back by itself.
            ASSERT_EQ(std::system((ip + "route replace default dev eth0").c_str()), 0);
        }
    }

    // The text waiting in a chat window's input field.
    std::string InputText(unsigned long chat) {
        m_x->SetClipboard("(nothing copied)");
        FocusInput(chat);
        m_x->Key("ctrl+a");
        m_x->Key("ctrl+c");
        std::string text;
        WaitFor("the input's text on the clipboard", [&] {
            text = m_x->Clipboard();
            return text != "(nothing copied)";
        });
        return text;
    }

    // Leaves by the Quit accelerator of the main window: a normal end, status 0.
    void Quit(DravikProcess& program) {
        ASSERT_TRUE(m_x->Activate(MainWindow(program)));
        ASSERT_TRUE(m_x->Key("ctrl+q"));
        const std::optional<int> status = program.Process().Wait(10s);
        ASSERT_TRUE(status) << "still running after ctrl+q\n" << program.Output();
        ASSERT_EQ(*status, 0) << program.Output();
    }

    // Where the text of the first two rows of program's contact list ends.
    std::vector<int> RowEnds(DravikProcess& program) {
        return {RowInkEnd(program, 0), RowInkEnd(program, 1)};
    }

    std::string Windows() { return "windows, bottom first:\n" + m_x->Describe(); }
};

// A line from alice brings up bob's chat window beside the window being typed in, which keeps
// the keyboard, and counts as unread in bob's titles until he looks at the chat. The same
// when the keyboard is in another window of bob's own: a line from the peer brings up his
// chat with the peer, and what bob goes on typing still goes to alice.
TEST_F(ChatEndToEnd, AnIncomingLineLeavesTheKeyboardWhereItIsAndCountsAsUnread) {
    auto peer = StartPeer(kPeerNs, "probe");
    auto alice = StartListed(kAliceNs, "alice", *peer);
    auto bob = StartListed(kBobNs, "bob", *peer);
    const unsigned long bobMain = MainWindow(*bob);
    ASSERT_NE(bobMain, 0u);
    // bob's rows, the peer and alice in the order their answers came: where their text ends.
    const std::vector<int> rowEnds = RowEnds(*bob);
    ASSERT_EQ(rowEnds.size(), 2u);

    // alice's rows: the peer, then bob.
    const unsigned long aliceChat = OpenChat(*alice, 1, "bob");
    ASSERT_NE(aliceChat, 0u);
    TypeLine(aliceChat, "knock knock");
    const unsigned long bobChat = ChatWindow(*bob, "alice", 0);
    ASSERT_NE(bobChat, 0u) << "no chat window for alice's line\n" << bob->Output();
    EXPECT_TRUE(TitleBecomes(bobChat, "(1) Chat - alice"));
    EXPECT_TRUE(UnreadBecomes(bobMain, 1));
    // alice's row reads "alice (1)", in bold: one of the rows grew.
    std::vector<int> ends;
    EXPECT_TRUE(WaitFor("a row with an unread count",
                        [&] {
                            ends = RowEnds(*bob);
                            return (ends[0] > rowEnds[0] + 8) != (ends[1] > rowEnds[1] + 8);
                        }))
        << "the rows' text ended at " << rowEnds[0] << " and " << rowEnds[1] << ", now at "
        << ends[0] << " and " << ends[1];
    // A window manager that focuses new windows would have done so by now.
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(m_x->ActiveWindow(), aliceChat) << Windows();
    EXPECT_EQ(m_x->FocusWindow(), aliceChat) << Windows();

    // Typed on without a click: still alice's input.
    ASSERT_TRUE(m_x->Type("who"));
    ASSERT_TRUE(m_x->Key("Return"));
    std::string seen;
    EXPECT_TRUE(ShowsLine(aliceChat, "me", "who", &seen)) << "alice's pane:\n" << seen;
    EXPECT_TRUE(TitleBecomes(bobChat, "(2) Chat - alice"));
    EXPECT_TRUE(UnreadBecomes(bobMain, 2));

    // bob looks at the chat: both counts go.
    ASSERT_TRUE(m_x->Activate(bobChat));
    EXPECT_TRUE(TitleBecomes(bobChat, "Chat - alice"));
    EXPECT_TRUE(UnreadBecomes(bobMain, 0));
    EXPECT_TRUE(WaitFor("the rows as they were", [&] { return RowEnds(*bob) == rowEnds; }));
    const std::vector<std::string> bobLines = Read(Lines(bobChat));
    EXPECT_EQ(bobLines, (std::vector<std::string>{"alice: knock knock", "alice: who"}));

    // bob is halfway through his answer when the peer's line comes in.
    FocusInput(bobChat);
    ASSERT_TRUE(m_x->Type("typed half"));
    peer->Command("msg " + Ip(kBobNs) + " psst");
    const unsigned long bobProbe = ChatWindow(*bob, "probe", 1);
    ASSERT_NE(bobProbe, 0u) << "no chat window for the peer's line\n" << bob->Output();
    EXPECT_TRUE(TitleBecomes(bobProbe, "(1) Chat - probe"));
    EXPECT_TRUE(UnreadBecomes(bobMain, 1));
    EXPECT_EQ(m_x->Title(bobChat), "Chat - alice");
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(m_x->ActiveWindow(), bobChat) << Windows();
    EXPECT_EQ(m_x->FocusWindow(), bobChat) << Windows();
    ASSERT_TRUE(m_x->Type(" and done"));
    ASSERT_TRUE(m_x->Key("Return"));
    EXPECT_TRUE(ShowsLine(aliceChat, "bob", "typed half and done", &seen)) << "alice's pane:\n"
                                                                           << seen;
    EXPECT_TRUE(peer->Matching("MESSAGE " + Literal(Ip(kBobNs)) + " .*").empty())
        << "bob's typing went to the peer\n"
        << peer->Transcript();

    ASSERT_TRUE(m_x->Activate(bobProbe));
    EXPECT_TRUE(TitleBecomes(bobProbe, "Chat - probe"));
    EXPECT_TRUE(UnreadBecomes(bobMain, 0));
}

// With "open windows for new messages" off, a line only counts: no window comes up, the
// main window's title says there is something unread.
TEST_F(ChatEndToEnd, WithWindowsOffALineOnlyCountsAsUnread) {
    auto peer = StartPeer(kPeerNs, "probe");
    auto alice = StartListed(kAliceNs, "alice", *peer);
    auto carol = StartListed(kBobNs, "carol", *peer, "[Chat]\nOpenWindows=0\n");
    const unsigned long carolMain = MainWindow(*carol);
    ASSERT_NE(carolMain, 0u);

    const unsigned long aliceChat = OpenChat(*alice, 1, "carol");
    ASSERT_NE(aliceChat, 0u);
    PasteLine(aliceChat, "quietly counted");
    EXPECT_TRUE(UnreadBecomes(carolMain, 1));
    std::this_thread::sleep_for(500ms);
    EXPECT_TRUE(m_x->Find("Chat - alice", carol->Pid()).empty()) << Windows();
    EXPECT_EQ(m_x->ActiveWindow(), aliceChat) << Windows();
}

// Between two programs each line is acknowledged: it ends with two ticks at the sender and
// shows once at the receiver, also when its first datagram was lost (the receiver's link was
// down for a moment: a retry brings it) and when several copies reached the receiver (it was
// stopped while the sender retried).
TEST_F(ChatEndToEnd, LinesAreAcknowledgedAndRetriedAndShownOnce) {
    auto peer = StartPeer(kPeerNs, "probe");
    auto alice = StartListed(kAliceNs, "alice", *peer);
    auto bob = StartListed(kBobNs, "bob", *peer);
    const unsigned long aliceChat = OpenChat(*alice, 1, "bob");
    ASSERT_NE(aliceChat, 0u);

    std::string seen;
    PasteLine(aliceChat, "first of all");
    EXPECT_TRUE(ShowsLine(aliceChat, "me", "first of all", &seen, kDelivered)) << seen;
    const unsigned long bobChat = ChatWindow(*bob, "alice", 0);
    ASSERT_NE(bobChat, 0u) << bob->Output();
    EXPECT_EQ(Count(Lines(bobChat), "alice", "first of all"), 1u);

    // Lost on the way: bob's link is down for 1.5 s from just before the line leaves.
    SetLink(kBobNs, false);
    const Clock::time_point lost = Clock::now();
    PasteLine(aliceChat, "while you were away");
    EXPECT_TRUE(ShowsLine(aliceChat, "me", "while you were away", &seen, kSent))
        << "no receipt can have come\n"
        << seen;
    std::this_thread::sleep_until(lost + 1500ms);
    SetLink(kBobNs, true);
    EXPECT_TRUE(ShowsLine(aliceChat, "me", "while you were away", &seen, kDelivered, 10s)) << seen;
    std::printf("the lost line was delivered within %lld ms\n", Ms(Clock::now() - lost));

    // Sent again and again to a program that cannot read: all copies wait in its socket.
    bob->Process().Signal(SIGSTOP);
    const Clock::time_point stopped = Clock::now();
    PasteLine(aliceChat, "said more than once");
    std::this_thread::sleep_until(stopped + 3500ms);
    bob->Process().Signal(SIGCONT);
    EXPECT_TRUE(ShowsLine(aliceChat, "me", "said more than once", &seen, kDelivered, 10s)) << seen;

    const std::vector<ConversationLine> bobLines = Lines(bobChat);
    EXPECT_EQ(Read(bobLines),
              (std::vector<std::string>{"alice: first of all", "alice: while you were away",
                                        "alice: said more than once"}));
}

// A line whose receipt never comes is marked "not delivered" after its retries, and the
// Resend button sends it again; a line to a peer that has left is not sent at all and stays
// in the input.
TEST_F(ChatEndToEnd, AnUnansweredLineIsMarkedAndResentAndNoneGoesToAPeerThatLeft) {
    auto peer = StartPeer(kPeerNs, "probe");
    auto alice = StartListed(kAliceNs, "alice", *peer);
    auto bob = StartListed(kBobNs, "bob", *peer);
    const unsigned long aliceChat = OpenChat(*alice, 1, "bob");
    ASSERT_NE(aliceChat, 0u);
    std::string seen;
    PasteLine(aliceChat, "are you listening");
    EXPECT_TRUE(ShowsLine(aliceChat, "me", "are you listening", &seen, kDelivered)) << seen;
    const unsigned long bobChat = ChatWindow(*bob, "alice", 0);
    ASSERT_NE(bobChat, 0u) << bob->Output();

    SetLink(kBobNs, false);
    const Clock::time_point sent = Clock::now();
    PasteLine(aliceChat, "into the void");
    // Still waiting after the first retries...
    std::this_thread::sleep_until(sent + 5s);
    EXPECT_TRUE(ShowsLine(aliceChat, "me", "into the void", &seen, kSent, 0ms)) << seen;
    // ...given up after the last.
    EXPECT_TRUE(ShowsLine(aliceChat, "me", "into the void", &seen, kNotDelivered, 10s)) << seen;
    std::printf("marked not delivered after %lld ms\n", Ms(Clock::now() - sent));
    SetLink(kBobNs, true);

    // Resend, by its mnemonic.
    ASSERT_TRUE(m_x->Activate(aliceChat));
    ASSERT_TRUE(m_x->Key("alt+r"));
    EXPECT_TRUE(ShowsLine(aliceChat, "me", "into the void", &seen, kDelivered, 10s)) << seen;
    EXPECT_TRUE(ShowsLine(aliceChat, "me", "into the void", &seen, kNotDelivered, 0ms))
        << "the first try's line lost its mark\n"
        << seen;
    EXPECT_EQ(Read(Lines(bobChat)),
              (std::vector<std::string>{"alice: are you listening", "alice: into the void"}));

    // bob leaves (BYE): alice's line to him stays where she typed it.
    const size_t from = peer->LineCount();
    const std::vector<uint32_t> bobOnline = RowIcon(*alice, 1);
    ASSERT_FALSE(bobOnline.empty());
    Quit(*bob);
    ASSERT_TRUE(peer->WaitLine("HOST_DISCONNECT " + Literal(Ip(kBobNs)) + " 0", 5s, from))
        << peer->Transcript();
    // alice got the same BYE at the same time: her row for bob shows him offline once she
    // has taken it.
    EXPECT_TRUE(WaitFor("alice's row to show bob offline",
                        [&] { return RowIcon(*alice, 1) != bobOnline; }));
    TypeLine(aliceChat, "anyone there");
    EXPECT_TRUE(ShowsLine(aliceChat, "not delivered", "bob is offline", &seen, "")) << seen;
    EXPECT_EQ(InputText(aliceChat), "anyone there");
}

// A peer that knows nothing of receipts (zolt_peer --plain, as an older client) gets a
// line as one MESSAGE, never again, and the line keeps its single tick.
TEST_F(ChatEndToEnd, APlainPeerGetsTheLineOnceAndItStaysSent) {
    auto oldie = StartPeer(kPeerNs, "oldie", 8989, {"--plain"});
    auto alice = StartListed(kAliceNs, "alice", *oldie);
    const unsigned long aliceChat = OpenChat(*alice, 0, "oldie");
    ASSERT_NE(aliceChat, 0u);

    const Clock::time_point sent = Clock::now();
    PasteLine(aliceChat, "hello old friend");
    const std::string message = "MESSAGE " + Literal(Ip(kAliceNs)) + " hello old friend";
    ASSERT_TRUE(oldie->WaitLine(message, 5s)) << oldie->Transcript();
    std::string seen;
    EXPECT_TRUE(ShowsLine(aliceChat, "me", "hello old friend", &seen, kSent)) << seen;

    // Past every retry and the verdict a tracked line would have had.
    std::this_thread::sleep_until(sent + 9500ms);
    EXPECT_EQ(oldie->Matching(message).size(), 1u) << oldie->Transcript();
    // One MESSAGE datagram (type 4), and no line as a COMMAND.
    EXPECT_EQ(oldie->Matching("RECV " + Literal(Ip(kAliceNs)) + " 4 [0-9]+").size(), 1u)
        << oldie->Transcript();
    EXPECT_TRUE(ShowsLine(aliceChat, "me", "hello old friend", &seen, kSent)) << seen;
    EXPECT_EQ(seen.find("\u2717"), std::string::npos) << seen;
    EXPECT_EQ(Conversation(aliceChat).find("\u2717"), std::string::npos);
}

// A 10,000-character line, every fourth character a 2-byte one (so that the end of the first
// part, 4,076 bytes of a chat-line record, falls inside one), leaves in parts, each a line of
// its own on both sides, and bob's lines from alice put together are the text, in order.
TEST_F(ChatEndToEnd, ALongLineArrivesWholeAndInOrder) {
    std::string text;
    for (int group = 0; group < 2500; ++group) {
        text += "\xc5\xbc";  // "ż"
        text += static_cast<char>('a' + group % 26);
        text += static_cast<char>('A' + group / 26 % 26);
        text += static_cast<char>('0' + group % 10);
    }
    auto peer = StartPeer(kPeerNs, "probe");
    auto alice = StartListed(kAliceNs, "alice", *peer);
    auto bob = StartListed(kBobNs, "bob", *peer);
    const unsigned long aliceChat = OpenChat(*alice, 1, "bob");
    ASSERT_NE(aliceChat, 0u);
    PasteLine(aliceChat, text);

    const unsigned long bobChat = ChatWindow(*bob, "alice", 0);
    ASSERT_NE(bobChat, 0u) << bob->Output();
    std::vector<ConversationLine> lines;
    EXPECT_TRUE(WaitFor(
        "the whole text in bob's pane",
        [&] {
            lines = Lines(bobChat);
            return Joined(lines, "alice").size() >= text.size();
        },
        10s, 200ms));
    EXPECT_TRUE(Joined(lines, "alice") == text)
        << "bob's lines from alice put together differ from the text; his pane:\n"
        << Conversation(bobChat);
    EXPECT_GT(lines.size(), 1u) << "the line went in one piece: it fits no datagram";

    std::vector<ConversationLine> own;
    EXPECT_TRUE(WaitFor(
        "every part delivered in alice's pane",
        [&] {
            own = Lines(aliceChat);
            for (const ConversationLine& line : own) {
                if (line.label == "me" && line.mark != kDelivered) {
                    return false;
                }
            }
            return !own.empty();
        },
        10s, 200ms));
    EXPECT_TRUE(Joined(own, "me") == text) << "alice's own parts differ from the text";
    EXPECT_EQ(own.size(), lines.size()) << "as many parts on both sides";
}

// Bytes from a peer that are no UTF-8 show as U+FFFD, one for each broken sequence, the
// valid text around them as it is.
TEST_F(ChatEndToEnd, InvalidBytesFromAPeerShowAsReplacementCharacters) {
    struct Case {
        const char* what;
        std::string sent;
        std::string shown;
    };
    const std::string r = "\xef\xbf\xbd";  // U+FFFD
    const std::vector<Case> cases = {
        {"a byte that starts nothing", "left \xff right", "left " + r + " right"},
        {"a 2-byte character cut short", "caf\xc3 au lait", "caf" + r + " au lait"},
        {"a 3-byte character cut short", "euro \xe2\x82 sign", "euro " + r + " sign"},
        {"an overlong form", "over\xc0\xafload", "over" + r + r + "load"},
        {"a surrogate", "sur\xed\xa0\x80rogate", "sur" + r + r + r + "rogate"},
        {"between valid 2-byte characters", "za\xc5\xbc\xc3\xb3\x80\xc5\x82\xc4\x87",
         "za\xc5\xbc\xc3\xb3" + r + "\xc5\x82\xc4\x87"},
        // Not invalid, but no text either: shown as its picture, U+2400.
        {"a NUL byte", std::string("nul\0byte", 8),
         "nul\xe2\x90\x80"
         "byte"},
        {"cut short at the end", "ends in \xe2\x82", "ends in " + r},
    };
    auto peer = StartPeer(kPeerNs, "probe");
    auto alice = StartListed(kAliceNs, "alice", *peer);
    for (const Case& c : cases) {
        peer->Command("msg " + Ip(kAliceNs) + " " + PeerEscape(c.sent));
    }
    const unsigned long chat = ChatWindow(*alice, "probe", 0);
    ASSERT_NE(chat, 0u) << alice->Output();
    std::vector<ConversationLine> lines;
    EXPECT_TRUE(WaitFor(
        "every line in alice's pane",
        [&] {
            lines = Lines(chat);
            return lines.size() >= cases.size();
        },
        5s, 200ms));
    ASSERT_EQ(lines.size(), cases.size()) << Conversation(chat);
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        EXPECT_EQ(lines[i].label, "probe");
        EXPECT_EQ(lines[i].text, cases[i].shown);
    }
}

// The conversation is kept: after bob quits and starts again his chat with alice opens with
// the earlier lines (his own with their delivery), and a line he had on the screen when he
// was killed is there after the next start.
TEST_F(ChatEndToEnd, HistorySurvivesAQuitAndAKill) {
    auto peer = StartPeer(kPeerNs, "probe");
    auto alice = StartListed(kAliceNs, "alice", *peer);
    auto bob = StartListed(kBobNs, "bob", *peer);
    const std::string bobHome = bob->Home();
    const unsigned long aliceChat = OpenChat(*alice, 1, "bob");
    ASSERT_NE(aliceChat, 0u);
    PasteLine(aliceChat, "one from alice");
    unsigned long bobChat = ChatWindow(*bob, "alice", 0);
    ASSERT_NE(bobChat, 0u) << bob->Output();
    std::string seen;
    EXPECT_TRUE(ShowsLine(bobChat, "alice", "one from alice", &seen)) << seen;
    PasteLine(bobChat, "one from bob");
    EXPECT_TRUE(ShowsLine(bobChat, "me", "one from bob", &seen, kDelivered)) << seen;

    // With the peer gone, alice is the only row of bob's next runs.
    ASSERT_TRUE(peer->Quit());
    Quit(*bob);
    bob = StartDravik(kBobNs, bobHome);
    bobChat = OpenChat(*bob, 0, "alice");
    ASSERT_NE(bobChat, 0u) << bob->Output();
    const std::vector<std::string> kept = {"alice: one from alice",
                                           std::string("me: one from bob") + kDelivered};
    // Today's lines, with nothing before them: no date line.
    EXPECT_EQ(Read(Lines(bobChat)), kept);

    PasteLine(aliceChat, "just before the crash");
    EXPECT_TRUE(ShowsLine(bobChat, "alice", "just before the crash", &seen)) << seen;
    bob->Process().Signal(SIGKILL);
    ASSERT_TRUE(bob->Process().Wait(5s));
    bob = StartDravik(kBobNs, bobHome);
    bobChat = OpenChat(*bob, 0, "alice");
    ASSERT_NE(bobChat, 0u) << bob->Output();
    std::vector<std::string> afterCrash = kept;
    afterCrash.push_back("alice: just before the crash");
    EXPECT_EQ(Read(Lines(bobChat)), afterCrash);
}

// What the programs under test say to the desktop's notification service (dunst on a private
// session bus, scripts/with-notifications.sh): read back from its record.
class ChatNotification : public ChatEndToEnd {
protected:
    void SetUp() override {
        const char* path = std::getenv("DRAVIK_NOTIFY_RECORD");
        if (path == nullptr) {
            GTEST_SKIP() << "needs a private session bus with a notification service: runs "
                            "under scripts/with-notifications.sh (ctest's "
                            "e2e.chat_notifications)";
        }
        m_record = std::make_unique<guitest::NotificationRecord>(path);
        ASSERT_EQ(std::system("dunstctl close-all"), 0);
        ChatEndToEnd::SetUp();
    }

    // Everything said on the bus so far is in the record: the record shows a question asked
    // now only after all that came before it.
    void Sync() {
        const size_t asked = m_record->Calls("GetServerInformation");
        ASSERT_EQ(
            std::system("dbus-send --session --print-reply --dest=org.freedesktop.Notifications"
                        " /org/freedesktop/Notifications"
                        " org.freedesktop.Notifications.GetServerInformation >/dev/null"),
            0);
        ASSERT_TRUE(WaitFor("the probe to be recorded",
                            [&] { return m_record->Calls("GetServerInformation") > asked; }));
    }

    // The Notify calls with summary and body, once there is one the service has answered.
    std::vector<guitest::NotificationRecord::NotifyCall> NotifiesOf(const std::string& summary,
                                                                    const std::string& body) {
        std::vector<guitest::NotificationRecord::NotifyCall> found;
        WaitFor("a notification \"" + summary + "\": \"" + body + "\"", [&] {
            found.clear();
            for (const auto& call : m_record->Notifies()) {
                if (call.summary == summary && call.body == body && call.id != 0) {
                    found.push_back(call);
                }
            }
            return !found.empty();
        });
        return found;
    }

    static int Displayed() {
        FILE* out = popen("dunstctl count displayed", "r");
        if (out == nullptr) {
            return -1;
        }
        int count = -1;
        if (std::fscanf(out, "%d", &count) != 1) {
            count = -1;
        }
        pclose(out);
        return count;
    }

    std::unique_ptr<guitest::NotificationRecord> m_record;
};

// A line for a chat window that is not active is announced with the sender's nick and the
// line, also while another chat of the same program is active; a click on the announcement
// brings up the chat, active, its line read. A line for the active chat is not announced.
TEST_F(ChatNotification, ALineForAnInactiveChatIsAnnouncedAndTheClickOpensIt) {
    auto peer = StartPeer(kPeerNs, "probe");
    auto alice = StartListed(kAliceNs, "alice", *peer);
    auto bob = StartListed(kBobNs, "bob", *peer);
    const unsigned long bobMain = MainWindow(*bob);
    ASSERT_NE(bobMain, 0u);
    Sync();
    m_record->Skip();

    const unsigned long aliceChat = OpenChat(*alice, 1, "bob");
    ASSERT_NE(aliceChat, 0u);
    PasteLine(aliceChat, "ring ring");
    const unsigned long bobChat = ChatWindow(*bob, "alice", 0);
    ASSERT_NE(bobChat, 0u) << bob->Output();
    const auto fromAlice = NotifiesOf("alice", "ring ring");
    ASSERT_EQ(fromAlice.size(), 1u) << bob->Output();
    ASSERT_TRUE(WaitFor("dunst to show it", [] { return Displayed() == 1; }));

    // What a click on the first notification on the screen does in dunst.
    ASSERT_EQ(std::system("dunstctl action 0"), 0);
    EXPECT_TRUE(WaitFor("bob's chat with alice to be active", [&] {
        return m_x->ActiveWindow() == bobChat;
    })) << Windows();
    EXPECT_TRUE(TitleBecomes(bobChat, "Chat - alice"));
    EXPECT_TRUE(UnreadBecomes(bobMain, 0));

    // bob reads alice's chat; the peer's line is for another one.
    peer->Command("msg " + Ip(kBobNs) + " over here");
    const unsigned long bobProbe = ChatWindow(*bob, "probe", 1);
    ASSERT_NE(bobProbe, 0u) << bob->Output();
    EXPECT_EQ(NotifiesOf("probe", "over here").size(), 1u);

    // Now he reads the peer's chat, and its next line is not announced.
    ASSERT_TRUE(m_x->Activate(bobProbe));
    EXPECT_TRUE(TitleBecomes(bobProbe, "Chat - probe"));
    peer->Command("msg " + Ip(kBobNs) + " seen at once");
    std::string seen;
    EXPECT_TRUE(ShowsLine(bobProbe, "probe", "seen at once", &seen)) << seen;
    Sync();
    for (const auto& call : m_record->Notifies()) {
        EXPECT_NE(call.body, "seen at once") << "announced while its chat was being read";
    }
    EXPECT_EQ(m_x->Title(bobProbe), "Chat - probe");
}
