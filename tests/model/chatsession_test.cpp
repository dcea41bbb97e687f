// One chat's decisions without a window: what a typed line becomes, its delivery marks,
// Resend, the history it leaves, how much of a flooding peer is shown and how the rest is
// told of.
#include <gtest/gtest.h>
#include <wx/init.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "chathistory.h"
#include "chatsession.h"
#include "guithread.h"
#include "tempdir.h"

namespace {

using vemba::ChatSession;
using Mark = ChatSession::Mark;

const zolt::HostId kBob = 0x0A630003;

// The engine as a chat sees it: each line's parts as a script says, the lines kept.
class FakeSender : public vemba::LineSender {
public:
    struct Part {
        bool tracked;
        bool sent;
    };

    std::vector<zolt::SentPart> SendLine(const std::string& body, zolt::HostId host) override {
        lines.push_back(body);
        hosts.push_back(host);
        std::vector<zolt::SentPart> sent;
        for (const Part& part : parts) sent.push_back({nextId++, body, part.tracked, part.sent});
        return sent;
    }
    bool IsConnected() const override { return connected; }

    std::vector<Part> parts = {{true, true}};  // one tracked part, sent
    bool connected = true;
    zolt::LineId nextId = 1;
    std::vector<std::string> lines;
    std::vector<zolt::HostId> hosts;
};

class ChatSessionTest : public testing::Test {
protected:
    ChatSessionTest() : m_folder("chatsession") {
        m_history.SetPath(m_folder.File("history.sqlite3"));
        m_history.SetReporter([this](const wxString& text) { m_reported.push_back(text); });
        m_history.SetKeeping(true);
    }
    ~ChatSessionTest() override { m_history.Close(); }

    // The states of bob's lines as the history answers.
    std::vector<int> storedStates() {
        std::optional<std::vector<int>> states;
        wxEvtHandler reader;
        m_history.Recent("bob", reader, [&](const std::vector<vemba::HistoryLine>& lines) {
            states.emplace();
            for (const vemba::HistoryLine& line : lines) states->push_back(line.state);
        });
        EXPECT_TRUE(RunPostedUntil("the history to answer", [&] { return states.has_value(); }));
        return states.value_or(std::vector<int>());
    }

    wxInitializer m_toolkit;  // the history answers through the toolkit's event queue
    TempDir m_folder;
    vemba::ChatHistory m_history;
    std::vector<wxString> m_reported;
    FakeSender m_sender;
    ChatSession m_session{m_sender, m_history, kBob, "bob"};
};

// A line to a peer with receipts shows one tick until its verdict; the verdict names the
// line shown and reaches the history, once.
TEST_F(ChatSessionTest, ATrackedLineIsSentThenDeliveredOrNot) {
    const ChatSession::Sending first = m_session.Send("hello");
    ASSERT_TRUE(first.taken);
    ASSERT_EQ(first.lines.size(), 1u);
    EXPECT_EQ(first.lines[0].text, "hello");
    EXPECT_EQ(first.lines[0].mark, Mark::Sent);
    EXPECT_NE(first.lines[0].key, 0u);
    EXPECT_EQ(m_sender.hosts, std::vector<zolt::HostId>{kBob});

    const ChatSession::Sending second = m_session.Send("again");
    ASSERT_TRUE(second.taken);
    EXPECT_NE(second.lines[0].key, first.lines[0].key);

    EXPECT_EQ(m_session.Delivered(1), first.lines[0].key);
    EXPECT_EQ(m_session.Delivered(1), 0u) << "a second receipt changes nothing";
    EXPECT_EQ(m_session.NotDelivered(2), second.lines[0].key);
    EXPECT_EQ(m_session.Delivered(99), 0u) << "not a line of this chat";
    EXPECT_TRUE(m_session.HasFailed());
    EXPECT_EQ(storedStates(),
              (std::vector<int>{vemba::HistoryLine::Delivered, vemba::HistoryLine::NotDelivered}));
    EXPECT_TRUE(m_reported.empty());
}

// A peer without receipts: sent is all anyone knows, and a part that did not go is marked
// at once; each part is a line of its own.
TEST_F(ChatSessionTest, UntrackedPartsAreMarkedAtOnce) {
    m_sender.parts = {{false, true}, {false, false}};
    const ChatSession::Sending sending = m_session.Send("two parts");
    ASSERT_TRUE(sending.taken);
    ASSERT_EQ(sending.lines.size(), 2u);
    EXPECT_EQ(sending.lines[0].mark, Mark::Sent);
    EXPECT_EQ(sending.lines[0].key, 0u);
    EXPECT_EQ(sending.lines[1].mark, Mark::NotDelivered);
    EXPECT_FALSE(m_session.HasFailed()) << "nothing waits for a verdict";
    EXPECT_EQ(storedStates(),
              (std::vector<int>{vemba::HistoryLine::Shown, vemba::HistoryLine::NotDelivered}));
}

// A line that cannot go at all is refused with the reason, sent nowhere and not stored.
TEST_F(ChatSessionTest, ALineThatCannotGoIsRefusedWithItsReason) {
    struct Case {
        const char* what;
        bool online;
        bool connected;
        wxString text;
        const char* notice;
    };
    const std::vector<Case> cases = {
        {"peer gone", false, true, "hi", "not delivered: bob is offline"},
        {"not connected", true, false, "hi", "Message not sent: not connected."},
        {"network error", true, true, "hi", "Message not sent: network error."},
        {"lone surrogate", true, true, wxString(wxUniChar(0xD800)),
         "Message not sent: it holds characters that cannot be sent."},
    };
    // The engine takes no part: not connected, or the send failed.
    m_sender.parts.clear();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_session.SetPeerOnline(c.online);
        m_sender.connected = c.connected;
        const ChatSession::Sending sending = m_session.Send(c.text);
        EXPECT_FALSE(sending.taken);
        EXPECT_EQ(sending.notice, c.notice);
        EXPECT_TRUE(sending.lines.empty());
    }
    EXPECT_TRUE(storedStates().empty());
}

// Resend sends the lines not delivered again, in their order; one that cannot go stops it
// and waits, with the ones after it, for the next Resend.
TEST_F(ChatSessionTest, ResendSendsTheFailedLinesInOrderAndKeepsWhatCannotGo) {
    for (const char* text : {"one", "two", "three"}) ASSERT_TRUE(m_session.Send(text).taken);
    for (zolt::LineId id = 1; id <= 3; ++id) m_session.NotDelivered(id);
    m_sender.lines.clear();

    m_sender.connected = false;
    m_sender.parts.clear();
    std::vector<ChatSession::Sending> sent = m_session.Resend();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_FALSE(sent[0].taken);
    EXPECT_TRUE(m_session.HasFailed());

    m_sender.connected = true;
    m_sender.parts = {{true, true}};
    m_sender.lines.clear();
    sent = m_session.Resend();
    ASSERT_EQ(sent.size(), 3u);
    for (const ChatSession::Sending& sending : sent) EXPECT_TRUE(sending.taken);
    EXPECT_EQ(m_sender.lines, (std::vector<std::string>{"one", "two", "three"}));
    EXPECT_FALSE(m_session.HasFailed());
    EXPECT_TRUE(m_session.Resend().empty());
}

// A peer may show a burst of lines, then lines at the refill rate; the rest are counted.
TEST_F(ChatSessionTest, AFloodingPeerGetsABurstThenTheRate) {
    const ChatSession::Clock::time_point start{};
    ChatSession session(m_sender, m_history, kBob, "bob", start);
    size_t admitted = 0;
    for (int i = 0; i < 300; ++i) admitted += session.AdmitIncoming(start) ? 1 : 0;
    EXPECT_EQ(admitted, static_cast<size_t>(ChatSession::BurstLines));

    // One second later, a second's worth more, and no more than that.
    admitted = 0;
    const auto later = start + std::chrono::seconds(1);
    for (int i = 0; i < 300; ++i) admitted += session.AdmitIncoming(later) ? 1 : 0;
    EXPECT_EQ(admitted, static_cast<size_t>(ChatSession::RateLines));

    // A quiet minute refills the burst, never beyond it.
    admitted = 0;
    const auto quiet = later + std::chrono::minutes(1);
    for (int i = 0; i < 300; ++i) admitted += session.AdmitIncoming(quiet) ? 1 : 0;
    EXPECT_EQ(admitted, static_cast<size_t>(ChatSession::BurstLines));
}

// Lines held back, from the allowance or lost on the way, are told of in one notice once the
// flood is over, naming the peer as it is called then; nothing is told twice.
TEST_F(ChatSessionTest, AFloodIsToldOfOnceItIsOver) {
    using namespace std::chrono_literals;
    const ChatSession::Clock::time_point start{};
    ChatSession session(m_sender, m_history, kBob, "bob", start);
    for (int i = 0; i < ChatSession::BurstLines; ++i) ASSERT_TRUE(session.AdmitIncoming(start));
    EXPECT_FALSE(session.HasHidden());
    EXPECT_EQ(session.FloodNotice(start + 1h), std::nullopt) << "nothing was held back";

    for (int i = 0; i < 3; ++i) EXPECT_FALSE(session.AdmitIncoming(start));
    session.CountNotShown(0, start);
    session.CountNotShown(4, start);
    session.SetPeerName("robert");
    EXPECT_TRUE(session.HasHidden());
    EXPECT_EQ(session.FloodNotice(start + 100ms), std::nullopt) << "the flood may go on";

    const auto over = start + ChatSession::FloodOver;
    EXPECT_EQ(session.FloodNotice(over), ChatSession::ThrottleNotice(7, "robert"));
    EXPECT_EQ(ChatSession::ThrottleNotice(7, "robert"),
              "(7 lines from robert not shown: too fast)");
    EXPECT_EQ(ChatSession::ThrottleNotice(1, "bob"), "(1 line from bob not shown: too fast)");
    EXPECT_FALSE(session.HasHidden());
    EXPECT_EQ(session.FloodNotice(over + 1h), std::nullopt) << "told once";
}

// A flood that lasts is told of once a second while it lasts, and the rest once it is over:
// every line held back is counted in exactly one notice.
TEST_F(ChatSessionTest, ALastingFloodIsToldOfOnceASecond) {
    using namespace std::chrono_literals;
    const ChatSession::Clock::time_point start{};
    ChatSession session(m_sender, m_history, kBob, "bob", start);
    size_t hidden = 0;
    size_t told = 0;
    std::vector<ChatSession::Clock::duration> noticedAt;
    // 200 lines a second for 3.5 s, the chat asking for its notice every 40 ms.
    const auto end = start + 3500ms;
    for (auto now = start; now < end + 1s; now += 5ms) {
        if (now < end && !session.AdmitIncoming(now)) ++hidden;
        if ((now - start) % 40ms != 0ms) continue;
        if (const std::optional<wxString> notice = session.FloodNotice(now)) {
            unsigned long count = 0;
            ASSERT_TRUE(notice->AfterFirst('(').BeforeFirst(' ').ToULong(&count)) << *notice;
            told += count;
            noticedAt.push_back(now - start);
        }
    }
    EXPECT_GT(hidden, 0u);
    EXPECT_EQ(told, hidden);
    ASSERT_GE(noticedAt.size(), 3u);
    for (size_t i = 1; i < noticedAt.size(); ++i) {
        EXPECT_GE(noticedAt[i] - noticedAt[i - 1], ChatSession::NoticeEvery);
    }
    EXPECT_LE(noticedAt.back(), 3500ms + ChatSession::FloodOver + 40ms) << "the last came late";
}

// Clearing forgets the stored lines and the lines waiting for a verdict: a late receipt
// names no line.
TEST_F(ChatSessionTest, ClearingForgetsTheConversation) {
    ASSERT_TRUE(m_session.Send("secret").taken);
    m_session.ClearHistory();
    EXPECT_TRUE(storedStates().empty());
    EXPECT_EQ(m_session.Delivered(1), 0u);
}

}  // namespace
