// The main window's decisions without a window: what an incoming line opens, alerts and
// stores, how many windows strangers may open, what reaches a chat opened later, one line to
// several peers, delivery verdicts, and what a batch could not keep.
#include <gtest/gtest.h>
#include <wx/event.h>
#include <wx/init.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "chathistory.h"
#include "chatview.h"
#include "contactlistitem.h"
#include "engineevents.h"
#include "guithread.h"
#include "mainpresenter.h"
#include "mainview.h"
#include "peerlist.h"
#include "peerrows.h"
#include "tempdir.h"

namespace {

using namespace std::chrono_literals;
using vemba::ChatSettings;
using vemba::ContactListItem;
using vemba::MainPresenter;
using vemba::PastLine;
using Clock = MainPresenter::Clock;

const zolt::HostId kAlice = 0x0A630002;  // 10.99.0.2
const zolt::HostId kBob = 0x0A630003;    // 10.99.0.3
// Strangers: hosts that never announced themselves, from 10.99.0.10 on.
zolt::HostId Stranger(int n) {
    return 0x0A63000A + static_cast<zolt::HostId>(n);
}

class FakeList : public vemba::PeerList {
public:
    int Insert(const ContactListItem& item) override {
        m_items.push_back(item);
        return static_cast<int>(m_items.size()) - 1;
    }
    void RowsChanged() override {}
};

// A chat window as far as the presenter can tell: what it was told, and answers set by the
// test.
class FakeChat : public vemba::ChatView {
public:
    void SetPeerName(const wxString& text) override { name = text; }
    void SetPeerOnline(bool is) override { online = is; }
    void SetUnread(size_t count) override { unread = count; }
    bool IsOnScreen() override { return onScreen; }
    bool IsBeingRead() override { return reading; }
    void ShowQuietly() override {
        onScreen = true;
        ++shownQuietly;
    }
    void RequestAttention() override { ++attention; }
    void ShowIncoming(const wxString& text) override { incoming.push_back(text); }
    void CountNotShown(size_t count) override { notShown += count; }
    void AwaitHistory() override { awaitingHistory = true; }
    void ShowHistory(const std::vector<PastLine>& lines) override {
        history = lines;
        awaitingHistory = false;
        historyShown = true;
    }
    wxEvtHandler& Receiver() override { return receiver; }
    bool Send(const wxString& text) override {
        sent.push_back(text);
        return sends;
    }
    void MarkDelivered(zolt::LineId id) override { delivered.push_back(id); }
    void MarkNotDelivered(zolt::LineId id) override { notDelivered.push_back(id); }

    bool onScreen = false;
    bool reading = false;
    bool sends = true;
    wxString name;
    bool online = true;
    size_t unread = 0;
    int shownQuietly = 0;
    int attention = 0;
    std::vector<wxString> incoming;
    size_t notShown = 0;
    std::vector<PastLine> history;
    bool awaitingHistory = false;
    bool historyShown = false;
    wxEvtHandler receiver;
    std::vector<wxString> sent;
    std::vector<zolt::LineId> delivered;
    std::vector<zolt::LineId> notDelivered;
};

// The main window: makes chats as the contact list does (prepared by the presenter before
// anything else reaches them) and records what it is told.
class FakeMainView : public vemba::MainView {
public:
    struct Unread {
        zolt::HostId host;
        wxString text;
        bool notify;
    };

    explicit FakeMainView(FakeList& list) : m_list(list) {}

    vemba::ChatView& ChatOf(int item) override {
        ContactListItem& row = m_list.m_items.at(static_cast<size_t>(item));
        if (!row.Window) {
            m_chats.push_back(std::make_unique<FakeChat>());
            row.Window = m_chats.back().get();
            presenter->PrepareChat(row, *m_chats.back());
        }
        return *row.Window;
    }
    // Counted on the row, as the program's UnreadAlerts does.
    void CountUnread(ContactListItem& item, const wxString& text, bool notify) override {
        ++item.Unread;
        unread.push_back({item.Host, text, notify});
    }
    void BatchDone() override { ++batches; }
    void CountDatagramsNotShown(size_t count) override { datagramsNotShown += count; }
    void ShowStatusText(const wxString& text) override { status = text; }
    void ShowError(const wxString& text) override { errors.push_back(text); }

    MainPresenter* presenter = nullptr;
    std::vector<Unread> unread;
    int batches = 0;
    size_t datagramsNotShown = 0;
    wxString status;
    std::vector<wxString> errors;

private:
    FakeList& m_list;
    std::vector<std::unique_ptr<FakeChat>> m_chats;
};

// The engine's batches: the test says what happens while one is delivered and what it drops.
class FakeEvents : public vemba::EngineEvents {
public:
    void SetEvtHandler(wxEvtHandler*) override {}
    vemba::PendingEvents::Batch DeliverPending(wxEvtHandler&) override {
        if (during) during();
        return std::move(dropped);
    }

    std::function<void()> during;
    vemba::PendingEvents::Batch dropped;
};

class MainPresenterTest : public testing::Test {
protected:
    MainPresenterTest() : m_folder("mainpresenter") {
        m_history.SetPath(m_folder.File("history.sqlite3"));
        m_history.SetKeeping(true);
        m_view.presenter = &m_presenter;
    }
    ~MainPresenterTest() override { m_history.Close(); }

    // A peer that announced itself, with its row.
    void announce(zolt::HostId host, const std::string& name) {
        m_presenter.PeerAnnounced(host, name);
    }
    void lineFrom(zolt::HostId host, const std::string& text, Clock::time_point at = {}) {
        m_presenter.LineArrived(host, text, at);
    }
    // Events as the engine delivers them: in one batch.
    void batch(std::function<void()> during) {
        m_events.during = std::move(during);
        wxEvtHandler frame;
        m_presenter.TakeBatch(frame);
    }
    // The row of host; fails the test when there is none.
    ContactListItem& row(zolt::HostId host) {
        const int index = m_list.Find(host);
        EXPECT_GE(index, 0);
        return m_list.m_items.at(static_cast<size_t>(index < 0 ? 0 : index));
    }
    // host's chat, made by now or null.
    FakeChat* chat(zolt::HostId host) {
        const int index = m_list.Find(host);
        return index < 0 ? nullptr : static_cast<FakeChat*>(m_list.m_items[index].Window);
    }
    FakeChat& openChat(zolt::HostId host) {
        return static_cast<FakeChat&>(m_view.ChatOf(m_list.Find(host)));
    }
    // peer's lines as the history answers.
    std::vector<std::string> stored(const wxString& peer) {
        std::optional<std::vector<std::string>> texts;
        wxEvtHandler reader;
        m_history.Recent(peer, reader, [&](const std::vector<vemba::HistoryLine>& lines) {
            texts.emplace();
            for (const vemba::HistoryLine& line : lines) texts->push_back(line.text);
        });
        EXPECT_TRUE(RunPostedUntil("the history to answer", [&] { return texts.has_value(); }));
        return texts.value_or(std::vector<std::string>());
    }
    static ChatSettings settings(bool openWindows, bool notify, bool keepHistory = true) {
        ChatSettings chat;
        chat.openWindows = openWindows;
        chat.notify = notify;
        chat.keepHistory = keepHistory;
        return chat;
    }

    wxInitializer m_toolkit;  // the history answers through the toolkit's event queue
    TempDir m_folder;
    vemba::ChatHistory m_history;
    FakeList m_list;
    FakeMainView m_view{m_list};
    FakeEvents m_events;
    MainPresenter m_presenter{m_view, m_list, m_events, m_history, ChatSettings()};
};

// A line from a peer reaches its chat and the history; whether it opens the chat, asks for
// attention, counts as unread and is notified depends on the chat and the settings.
TEST_F(MainPresenterTest, AnIncomingLineAlertsAsItsChatAndTheSettingsSay) {
    struct Case {
        const char* what;
        bool chatBefore;  // the chat exists before the line (else the line makes it)
        bool onScreen;
        bool reading;
        bool openWindows;
        bool notify;
        // What follows.
        int shownQuietly;
        int attention;
        bool unread;
        bool notified;
    };
    const Case cases[] = {
        {"first line, all on", false, false, false, true, true, 1, 0, true, true},
        {"first line, windows off", false, false, false, false, true, 0, 0, true, true},
        {"first line, notify off", false, false, false, true, false, 1, 0, true, false},
        {"chat closed", true, false, false, true, true, 1, 0, true, true},
        {"chat shown, not read", true, true, false, true, true, 0, 1, true, true},
        {"chat shown, not read, notify off", true, true, false, true, false, 0, 1, true, false},
        {"chat read", true, true, true, true, true, 0, 0, false, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const zolt::HostId host = kAlice + static_cast<zolt::HostId>(100 + n);
        const std::string name = "peer" + std::to_string(n++);
        announce(host, name);
        m_presenter.ApplySettings(settings(c.openWindows, c.notify));
        if (c.chatBefore) {
            FakeChat& before = openChat(host);
            before.onScreen = c.onScreen;
            before.reading = c.reading;
        }
        m_view.unread.clear();

        lineFrom(host, "hello");
        FakeChat* made = chat(host);
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->incoming, std::vector<wxString>{"hello"});
        EXPECT_EQ(stored(name), std::vector<std::string>{"hello"});
        EXPECT_EQ(made->shownQuietly, c.shownQuietly);
        EXPECT_EQ(made->attention, c.attention);
        ASSERT_EQ(m_view.unread.size(), c.unread ? 1u : 0u);
        if (c.unread) {
            EXPECT_EQ(m_view.unread[0].host, host);
            EXPECT_EQ(m_view.unread[0].text, "hello");
            EXPECT_EQ(m_view.unread[0].notify, c.notified);
        }
    }
}

// A new chat shows what was stored before the line that made it, with the verdicts of the
// lines sent; the line itself comes after, once. With history off nothing is stored or shown.
TEST_F(MainPresenterTest, ANewChatShowsTheStoredConversationThenTheLineThatOpenedIt) {
    using Verdict = PastLine::Verdict;
    announce(kAlice, "alice");
    m_history.Record("alice", kAlice, false, wxString::FromUTF8("gr\xC3\xBC\xC3\x9F dich"), 100);
    m_history.SetState(m_history.Record("alice", kAlice, true, "sent", 200),
                       vemba::HistoryLine::Delivered);
    m_history.SetState(m_history.Record("alice", kAlice, true, "lost", 300),
                       vemba::HistoryLine::NotDelivered);
    m_history.Record("alice", kAlice, true, "no receipts", 400);

    lineFrom(kAlice, "new");
    FakeChat* alice = chat(kAlice);
    ASSERT_NE(alice, nullptr);
    ASSERT_TRUE(RunPostedUntil("alice's history", [&] { return alice->historyShown; }));
    ASSERT_EQ(alice->history.size(), 4u);
    const struct {
        wxString text;
        bool outgoing;
        time_t time;
        Verdict verdict;
    } expected[] = {{wxString::FromUTF8("gr\xC3\xBC\xC3\x9F dich"), false, 100, Verdict::Unknown},
                    {"sent", true, 200, Verdict::Delivered},
                    {"lost", true, 300, Verdict::NotDelivered},
                    {"no receipts", true, 400, Verdict::Unknown}};
    for (size_t i = 0; i < alice->history.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(alice->history[i].text, expected[i].text);
        EXPECT_EQ(alice->history[i].outgoing, expected[i].outgoing);
        EXPECT_EQ(alice->history[i].time, expected[i].time);
        EXPECT_EQ(alice->history[i].verdict, expected[i].verdict);
    }
    EXPECT_EQ(alice->incoming, std::vector<wxString>{"new"});
    EXPECT_EQ(stored("alice").back(), "new");

    m_presenter.ApplySettings(settings(true, true, false));
    announce(kBob, "bob");
    lineFrom(kBob, "off the record");
    ASSERT_NE(chat(kBob), nullptr);
    EXPECT_TRUE(chat(kBob)->history.empty());
    EXPECT_EQ(chat(kBob)->incoming, std::vector<wxString>{"off the record"});
    m_presenter.ApplySettings(settings(true, true, true));
    EXPECT_TRUE(stored("bob").empty());
}

// Lines from strangers open StrangerWindowsPerMinute chats a minute; the others are held on
// their rows (stored, counted as unread without a notification) and the status bar says so
// once the batch is done. Peers that announced themselves, and strangers whose chat is
// open, are never held.
TEST_F(MainPresenterTest, StrangersOpenAFewChatsAMinuteAndTheRestWaitOnTheirRows) {
    const Clock::time_point start{};
    announce(kAlice, "alice");
    batch([&] {
        for (int n = 0; n < 5; ++n) lineFrom(Stranger(n), "psst " + std::to_string(n), start);
        for (int n = 0; n < 5; ++n) lineFrom(kAlice, "from alice", start);
        lineFrom(Stranger(0), "again", start);
        EXPECT_EQ(m_view.status, "") << "told once the batch is done";
    });
    const int budget = MainPresenter::StrangerWindowsPerMinute;
    for (int n = 0; n < 5; ++n) {
        SCOPED_TRACE(n);
        const bool opened = n < budget;
        EXPECT_EQ(chat(Stranger(n)) != nullptr, opened);
        EXPECT_EQ(row(Stranger(n)).Held.size(), opened ? 0u : 1u);
        EXPECT_EQ(stored(row(Stranger(n)).Name).front(), "psst " + std::to_string(n));
    }
    EXPECT_EQ(chat(Stranger(0))->incoming, (std::vector<wxString>{"psst 0", "again"}));
    EXPECT_EQ(chat(kAlice)->incoming.size(), 5u);
    EXPECT_EQ(m_view.status,
              "2 messages from senders who have not announced themselves (the last from "
              "10.99.0.14): open their rows to read them");
    EXPECT_EQ(m_view.batches, 1);
    size_t heldUnread = 0;
    for (const FakeMainView::Unread& unread : m_view.unread) {
        if (unread.host == Stranger(3) || unread.host == Stranger(4)) {
            ++heldUnread;
            EXPECT_FALSE(unread.notify) << "a held line is not notified";
        }
    }
    EXPECT_EQ(heldUnread, 2u);

    // The budget refills at its rate: one more chat a third of a minute later, not before.
    lineFrom(Stranger(5), "later", start + 19s);
    EXPECT_EQ(chat(Stranger(5)), nullptr);
    lineFrom(Stranger(6), "later", start + 39s);
    EXPECT_NE(chat(Stranger(6)), nullptr);
}

// A held row's lines reach its chat once when the user opens it: from the history when it
// keeps them, else as held (MaxHeldLines of them; the rest counted as not shown).
TEST_F(MainPresenterTest, HeldLinesReachTheChatOnceWhenTheRowIsOpened) {
    const size_t extra = 5;
    const size_t sent = MainPresenter::MaxHeldLines + extra;
    for (const bool keeping : {true, false}) {
        SCOPED_TRACE(keeping ? "history kept" : "history off");
        m_presenter.ApplySettings(settings(true, true, keeping));
        // Strangers use up the budget (full again an hour later); the next one is held.
        const int first = keeping ? 0 : 10;
        const Clock::time_point at = Clock::time_point{} + (keeping ? 0h : 1h);
        for (int n = first; n < first + MainPresenter::StrangerWindowsPerMinute; ++n) {
            lineFrom(Stranger(n), "opens a chat", at);
            ASSERT_NE(chat(Stranger(n)), nullptr);
        }
        const zolt::HostId held = Stranger(first + MainPresenter::StrangerWindowsPerMinute);
        for (size_t i = 0; i < sent; ++i) lineFrom(held, "held " + std::to_string(i), at);
        ASSERT_EQ(chat(held), nullptr);

        FakeChat& opened = openChat(held);
        std::vector<wxString> expected;
        for (size_t i = 0; i < sent; ++i) expected.push_back(wxString::Format("held %zu", i));
        if (keeping) {
            ASSERT_TRUE(RunPostedUntil("the chat's history", [&] { return opened.historyShown; }));
            ASSERT_EQ(opened.history.size(), sent);
            for (size_t i = 0; i < sent; ++i) EXPECT_EQ(opened.history[i].text, expected[i]);
            EXPECT_TRUE(opened.incoming.empty()) << "shown twice";
        } else {
            EXPECT_TRUE(opened.history.empty());
            expected.resize(MainPresenter::MaxHeldLines);
            EXPECT_EQ(opened.incoming, expected);
            EXPECT_EQ(opened.notShown, extra);
        }
        EXPECT_EQ(opened.unread, sent) << "the row's unread lines reach the chat's title";
        EXPECT_TRUE(row(held).Held.empty());
        EXPECT_EQ(row(held).HeldNotKept, 0u);
    }
}

// A full list makes no row for another stranger: its lines are counted, and told after the
// batch.
TEST_F(MainPresenterTest, LinesFromSendersTheFullListCannotTakeAreCounted) {
    for (size_t i = 0; i < vemba::kMaxRows; ++i) {
        ContactListItem item;
        item.Host = 0x0B000000 + static_cast<zolt::HostId>(i);
        m_list.Insert(item);
    }
    batch([&] {
        lineFrom(Stranger(0), "one");
        lineFrom(Stranger(1), "two");
    });
    EXPECT_EQ(m_list.Find(Stranger(0)), -1);
    EXPECT_EQ(m_view.status, "2 lines from senders not listed: too many senders");
}

// One line goes to each selected peer through its chat; a chat that could not send it shows
// itself, and the status bar names whom the line did not reach, a few by name.
TEST_F(MainPresenterTest, OneLineGoesToSeveralPeersThroughTheirChats) {
    struct Case {
        const char* what;
        int peers;
        int failing;  // the first ones of them cannot send
        const char* status;
    };
    const Case cases[] = {
        {"one peer", 1, 0, "Message sent to 1 peer"},
        {"two peers", 2, 0, "Message sent to 2 peers"},
        {"one of three fails", 3, 1, "Message not sent to p0: see their chat windows"},
        {"seven fail", 8, 7,
         "Message not sent to p0, p1, p2, p3, p4 and 2 more: see their chat windows"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_list.m_items.clear();
        std::vector<int> items;
        for (int i = 0; i < c.peers; ++i) {
            announce(Stranger(i), "p" + std::to_string(i));
            items.push_back(i);
            openChat(Stranger(i)).sends = i >= c.failing;
        }
        m_presenter.SendToSeveral(items, "meeting at 3");
        for (int i = 0; i < c.peers; ++i) {
            FakeChat& each = *chat(Stranger(i));
            EXPECT_EQ(each.sent, std::vector<wxString>{"meeting at 3"});
            EXPECT_EQ(each.shownQuietly, i < c.failing ? 1 : 0) << i;
        }
        EXPECT_EQ(m_view.status, c.status);
    }
    EXPECT_EQ(m_presenter.AskForSeveral({0, 1}).value_or("none"), "Message to p0, p1:");
    EXPECT_EQ(m_presenter.AskForSeveral({0, 1, 2, 3, 4, 5, 6, 7}).value_or("none"),
              "Message to p0, p1, p2, p3, p4 and 3 more:");
    EXPECT_EQ(m_presenter.AskForSeveral({}), std::nullopt);
    EXPECT_EQ(m_view.status, "Select the peers first: Ctrl+click or Shift+click their rows");
}

// A verdict reaches the chat the line was sent from; a line not delivered brings its chat
// back without taking the keyboard. A verdict for a host without a chat makes none.
TEST_F(MainPresenterTest, VerdictsReachTheirChatAndALostLineBringsItBack) {
    announce(kAlice, "alice");
    announce(kBob, "bob");
    FakeChat& alice = openChat(kAlice);
    m_presenter.LineDelivered(kAlice, 7);
    EXPECT_EQ(alice.delivered, std::vector<zolt::LineId>{7});
    EXPECT_EQ(alice.shownQuietly, 0);
    m_presenter.LineNotDelivered(kAlice, 8);
    EXPECT_EQ(alice.notDelivered, std::vector<zolt::LineId>{8});
    EXPECT_EQ(alice.shownQuietly, 1);

    m_presenter.LineDelivered(kBob, 9);
    m_presenter.LineNotDelivered(kBob, 10);
    m_presenter.LineNotDelivered(Stranger(0), 11);
    EXPECT_EQ(chat(kBob), nullptr);
    EXPECT_EQ(m_list.Find(Stranger(0)), -1);
}

// What the bridge could not keep of a batch is told: a peer's lines in its chat, datagrams
// in the monitor, other updates in the status bar.
TEST_F(MainPresenterTest, WhatABatchCouldNotKeepIsTold) {
    announce(kAlice, "alice");
    m_events.dropped.linesDropped = {{kAlice, 7}, {Stranger(0), 3}};
    m_events.dropped.datagramsDropped = 11;
    m_events.dropped.othersDropped = 4;
    batch(nullptr);
    ASSERT_NE(chat(kAlice), nullptr);
    EXPECT_EQ(chat(kAlice)->notShown, 7u);
    EXPECT_EQ(m_list.Find(Stranger(0)), -1) << "no row is made for lines that never came";
    EXPECT_EQ(m_view.datagramsNotShown, 11u);
    EXPECT_EQ(m_view.status, "4 network updates not shown: too fast");
    EXPECT_EQ(m_view.batches, 1);
}

// Presence reaches the rows and their chats; only a broken socket is an error to
// acknowledge, a failed send is a line in the status bar.
TEST_F(MainPresenterTest, PresenceAndFailuresReachTheRowsChatsAndStatusBar) {
    announce(kAlice, "alice");
    FakeChat& alice = openChat(kAlice);
    announce(kAlice, "alicia");
    EXPECT_EQ(row(kAlice).Name, "alicia");
    EXPECT_EQ(alice.name, "alicia");
    m_presenter.PeerStatus(kAlice, zolt::Status(zolt::Status::Away, "lunch"));
    EXPECT_EQ(row(kAlice).StatusType, zolt::Status::Away);
    EXPECT_EQ(row(kAlice).Description, "lunch");
    m_presenter.PeerLeft(kAlice);
    EXPECT_FALSE(alice.online);

    for (const zolt::DisconnectionReason reason : {zolt::HostQuit, zolt::SockError}) {
        m_presenter.Disconnected(reason);
    }
    EXPECT_EQ(m_view.errors, std::vector<wxString>{"Disconnected. Socket Error!"});

    m_presenter.SendFailed(0x0A6301FF, ENETUNREACH);
    EXPECT_EQ(m_view.status, "Cannot send to 10.99.1.255: Network is unreachable");
}

}  // namespace
