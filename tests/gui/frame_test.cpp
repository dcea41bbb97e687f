// The main window built from the real resources: presence handlers, incoming messages,
// the connection and status menus, the status bar.
#include <gtest/gtest.h>
#include <wx/arrstr.h>
#include <wx/filename.h>
#include <wx/menu.h>
#include <wx/regex.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>
#include <wx/textdlg.h>
#include <wx/uiaction.h>
#include <wx/xrc/xmlres.h>

#include <cerrno>
#include <string>
#include <thread>

#include "app.h"
#include "apptestutil.h"
#include "chatsettings.h"
#include "chatwindow.h"
#include "contactlist.h"
#include "frame.h"
#include "frametest.h"
#include "guitest.h"
#include "messageboxexpect.h"
#include "peerrows.h"
#include "textconv.h"

namespace {

using namespace frametest;

using namespace std::chrono_literals;

TEST_F(FrameTest, AnnouncementsKeepOneRowPerPeerAndOnlyRename) {
    client().HandleHostConnect(kAlice, "alice");
    client().HandleHostConnect(kBob, "bob");
    client().HandleStatus(kAlice, zolt::Status(zolt::Status::Busy, "meeting"));
    deliver();
    ASSERT_EQ(m_list->GetItemCount(), 2u);
    EXPECT_EQ(m_list->Find(kAlice), 0);
    EXPECT_EQ(m_list->Find(kBob), 1);
    EXPECT_EQ(row(kBob).Name, "bob");
    EXPECT_EQ(row(kBob).StatusType, zolt::Status::Available);
    EXPECT_TRUE(row(kBob).Description.empty());

    client().HandleHostConnect(kAlice, "alicia");
    deliver();
    ASSERT_EQ(m_list->GetItemCount(), 2u);
    EXPECT_EQ(m_list->Find(kAlice), 0);
    EXPECT_EQ(row(kAlice).Name, "alicia");
    EXPECT_EQ(row(kAlice).StatusType, zolt::Status::Busy);
    EXPECT_EQ(row(kAlice).Description, "meeting");
}

TEST_F(FrameTest, ADepartureLeavesTheRowUnknownAndAnUnknownDepartureChangesNothing) {
    struct Case {
        zolt::DisconnectionReason reason;
    };
    for (const Case& c : {Case{zolt::HostQuit}, Case{zolt::Timeout}}) {
        client().HandleHostConnect(kAlice, "alice");
        client().HandleStatus(kAlice, zolt::Status(zolt::Status::Away, "lunch"));
        client().HandleHostDisconnect(kAlice, c.reason);
        client().HandleHostDisconnect(kStranger, c.reason);
        deliver();
        ASSERT_EQ(m_list->GetItemCount(), 1u) << "reason " << c.reason;
        EXPECT_EQ(row(kAlice).Name, "alice");
        EXPECT_EQ(row(kAlice).StatusType, zolt::Status::Unknown);
        EXPECT_TRUE(row(kAlice).Description.empty());
        EXPECT_EQ(m_list->Find(kStranger), -1);
    }
}

TEST_F(FrameTest, StatusUpdatesTheRowAndAddsOneForAPeerNotYetListed) {
    client().HandleHostConnect(kAlice, "alice");
    client().HandleStatus(kAlice, zolt::Status(zolt::Status::Away, "back at 3"));
    client().HandleStatus(kStranger, zolt::Status(zolt::Status::Busy, "coding"));
    deliver();
    EXPECT_EQ(row(kAlice).StatusType, zolt::Status::Away);
    EXPECT_EQ(row(kAlice).Description, "back at 3");
    ASSERT_EQ(m_list->GetItemCount(), 2u);
    EXPECT_EQ(row(kStranger).Name, "10.99.0.9");
    EXPECT_EQ(row(kStranger).StatusType, zolt::Status::Busy);
    EXPECT_EQ(row(kStranger).Description, "coding");

    client().HandleHostConnect(kStranger, "carol");
    deliver();
    EXPECT_EQ(row(kStranger).Name, "carol");
    EXPECT_EQ(row(kStranger).StatusType, zolt::Status::Busy);
}

TEST_F(FrameTest, AStatusTypeAboveBusyIsKeptAndPaintedSafely) {
    client().HandleHostConnect(kAlice, "alice");
    client().HandleStatus(kAlice, zolt::Status(static_cast<zolt::Status::Type>(200), "odd"));
    deliver();
    EXPECT_EQ(static_cast<int>(row(kAlice).StatusType), 200);
    m_list->Refresh();
    m_list->Update();
    guitest::Flush(50ms);
    EXPECT_EQ(row(kAlice).Description, "odd");
}

// A peer that announces again under another nick: its row and its open chat window follow,
// and the lines already written keep the name they were written with.
TEST_F(FrameTest, AChangedNickRenamesTheRowAndTheChatWindow) {
    client().HandleHostConnect(kAlice, "alice");
    client().HandleHostConnect(kBob, "bob");
    deliver();
    vemba::ChatWindow* aliceWindow = m_list->GetChatWindow(m_list->Find(kAlice));
    vemba::ChatWindow* bobWindow = m_list->GetChatWindow(m_list->Find(kBob));
    // Read by the user (active), so that no unread count comes before the name.
    ASSERT_TRUE(guitest::ShowAndFocus(aliceWindow));
    EXPECT_EQ(aliceWindow->GetTitle(), "Chat - alice");
    client().HandleMessage(kAlice, zolt::Message("before"));
    deliver();

    client().HandleHostConnect(kAlice, "alicia");
    client().HandleMessage(kAlice, zolt::Message("after"));
    deliver();
    ASSERT_EQ(m_list->GetItemCount(), 2u);
    EXPECT_EQ(row(kAlice).Name, "alicia");
    EXPECT_EQ(aliceWindow->GetTitle(), "Chat - alicia");
    EXPECT_EQ(m_list->GetChatWindow(m_list->Find(kAlice)), aliceWindow);
    const wxString lines = conversation(aliceWindow);
    EXPECT_TRUE(lines.Contains(" alice: before\n")) << lines;
    EXPECT_TRUE(lines.Contains(" alicia: after\n")) << lines;
    EXPECT_EQ(row(kBob).Name, "bob");
    EXPECT_EQ(bobWindow->GetTitle(), "Chat - bob");

    // Each announcement counts, also back to an earlier name; a hidden window follows too.
    aliceWindow->Show(false);
    client().HandleHostConnect(kAlice, "alice");
    deliver();
    EXPECT_EQ(row(kAlice).Name, "alice");
    EXPECT_EQ(aliceWindow->GetTitle(), "Chat - alice");
}

// A sender that never announced gets a row from its status or message; when the engine
// expires it, the row is marked gone, and an announcement later gives it its name.
TEST_F(FrameTest, AnUnannouncedSenderIsMarkedGoneWhenItExpiresAndNamedWhenItAnnounces) {
    struct Case {
        zolt::HostId host;
        const char* dotted;
        bool byMessage;
    };
    for (const Case& c : {Case{kStranger, "10.99.0.9", false}, Case{kWriter, "10.99.0.10", true}}) {
        SCOPED_TRACE(c.byMessage ? "row made by a message" : "row made by a status");
        if (c.byMessage) {
            client().HandleMessage(c.host, zolt::Message("hello"));
        } else {
            client().HandleStatus(c.host, zolt::Status(zolt::Status::Away, "lunch"));
        }
        deliver();
        ASSERT_GE(m_list->Find(c.host), 0);
        EXPECT_NE(row(c.host).StatusType, zolt::Status::Unknown);

        client().HandleHostDisconnect(c.host, zolt::Timeout);
        deliver();
        EXPECT_EQ(row(c.host).Name, c.dotted);
        EXPECT_EQ(row(c.host).StatusType, zolt::Status::Unknown);
        EXPECT_TRUE(row(c.host).Description.empty());

        client().HandleHostConnect(c.host, "carol");
        client().HandleStatus(c.host, zolt::Status(zolt::Status::Busy, "back"));
        deliver();
        EXPECT_EQ(row(c.host).Name, "carol");
        EXPECT_EQ(row(c.host).StatusType, zolt::Status::Busy);
        EXPECT_EQ(row(c.host).Description, "back");
        if (c.byMessage) {
            // Its line is still unread.
            EXPECT_EQ(vemba::ContactList::WindowOf(row(c.host))->GetTitle(), "(1) Chat - carol");
        } else {
            EXPECT_EQ(vemba::ContactList::WindowOf(row(c.host)), nullptr);
        }
    }
    EXPECT_EQ(m_list->GetItemCount(), 2u);
}

// A failed send is shown in the status bar, without a box and without an error log (which
// the program shows in a box), and a later broken connection is still reported as before.
TEST_F(FrameTest, ASendErrorShowsInTheStatusBarWithoutABox) {
    wxStatusBar* bar = m_frame->GetStatusBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->GetStatusText(), "");
    apptest::LogCapture log;
    {
        GTestModalHook noDialogs;
        client().HandleSendError(0x0A6301FF, ENETUNREACH);  // 10.99.1.255
        deliver();
        noDialogs.CheckUnmetExpectations();
    }
    EXPECT_EQ(bar->GetStatusText(), "Cannot send to 10.99.1.255: Network is unreachable");
    EXPECT_TRUE(log.Errors().empty());

    client().HandleSendError(0x0A630107, EHOSTUNREACH);  // 10.99.1.7
    deliver();
    EXPECT_EQ(bar->GetStatusText(), "Cannot send to 10.99.1.7: No route to host");

    client().HandleDisconnect(zolt::SockError);
    deliver();
    EXPECT_EQ(log.Count("Disconnected. Socket Error!"), 1u);
    EXPECT_EQ(log.Errors().size(), 1u);
}

TEST_F(FrameTest, AMessageFromAnUnlistedPeerAddsARowAndShowsIt) {
    guitest::ScopedLocale utf8("C.UTF-8");
    ASSERT_TRUE(utf8.ok());
    const std::string body =
        "za\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87 g\xC4\x99\xC5\x9Bl\xC4\x85 ja\xC5\xBA\xC5\x84";
    const wxString text = wxString::FromUTF8("zażółć gęślą jaźń");

    client().HandleRecvData(kStranger, reinterpret_cast<const unsigned char*>("ZOLT"), 4);
    client().HandleMessage(kStranger, zolt::Message(body));
    deliver();
    ASSERT_EQ(m_list->GetItemCount(), 1u);
    EXPECT_EQ(row(kStranger).Name, "10.99.0.9");
    EXPECT_EQ(row(kStranger).StatusType, zolt::Status::Available);
    vemba::ChatWindow* window = m_list->GetChatWindow(m_list->Find(kStranger));
    ASSERT_TRUE(guitest::WaitFor("the chat window to be shown", [&] { return window->IsShown(); }));
    EXPECT_TRUE(conversation(window).Contains(text));

    // Shown: only appended. Hidden by the user: shown again with the whole conversation.
    client().HandleMessage(kStranger, zolt::Message("second"));
    deliver();
    EXPECT_TRUE(window->IsShown());
    EXPECT_TRUE(conversation(window).Contains("second"));
    window->Show(false);
    client().HandleMessage(kStranger, zolt::Message("third"));
    deliver();
    EXPECT_TRUE(window->IsShown());
    const wxString all = conversation(window);
    EXPECT_TRUE(all.Contains(text) && all.Contains("second") && all.Contains("third"));
    EXPECT_EQ(m_list->GetItemCount(), 1u);
    EXPECT_EQ(m_list->GetChatWindow(0), window);
}

// Senders that never announced themselves get rows, but their messages open only a few
// windows a minute, and beyond the list's room they are counted, not listed. A peer that
// announced itself is not held back.
TEST_F(FrameTest, StrangersOpenFewWindowsAndTheListHasALimit) {
    const zolt::HostId strangers = 0x0A630100;  // 10.99.1.0
    for (zolt::HostId i = 1; i <= 10; ++i) {
        client().HandleMessage(strangers + i, zolt::Message("buy now"));
    }
    client().HandleHostConnect(kAlice, "alice");
    client().HandleMessage(kAlice, zolt::Message("hi"));
    deliver();
    EXPECT_EQ(m_list->GetItemCount(), 11u);
    // The others got no window at all (a dialog per stranger of a flood is too dear); their
    // lines wait on the row and are there when the user opens it.
    int windows = 0;
    for (zolt::HostId i = 1; i <= 10; ++i) {
        windows +=
            vemba::ContactList::WindowOf(m_list->m_items[m_list->Find(strangers + i)]) != nullptr
                ? 1
                : 0;
    }
    EXPECT_EQ(windows, 3);
    EXPECT_TRUE(m_frame->GetStatusBar()->GetStatusText().StartsWith("7 messages from senders"));
    int shown = 0;
    for (zolt::HostId i = 1; i <= 10; ++i) {
        vemba::ChatWindow* window = m_list->GetChatWindow(m_list->Find(strangers + i));
        shown += window->IsShown() ? 1 : 0;
        EXPECT_TRUE(guitest::WaitFor("the held line in the opened window",
                                     [&] { return conversation(window).Contains("buy now"); }));
    }
    EXPECT_EQ(shown, 3);
    EXPECT_TRUE(m_list->GetChatWindow(m_list->Find(kAlice))->IsShown());

    for (zolt::HostId i = 11; m_list->GetItemCount() < vemba::kMaxRows; ++i) {
        client().HandleStatus(strangers + i, zolt::Status(zolt::Status::Busy, ""));
        if (i % 1000 == 0) deliver();
    }
    deliver();
    ASSERT_EQ(m_list->GetItemCount(), vemba::kMaxRows);
    client().HandleMessage(0x0A640001, zolt::Message("one too many"));
    client().HandleHostConnect(0x0A640002, "carol");
    deliver();
    EXPECT_EQ(m_list->Find(0x0A640001), -1);
    EXPECT_GE(m_list->Find(0x0A640002), 0) << "an announced peer is always listed";
    EXPECT_EQ(m_frame->GetStatusBar()->GetStatusText(),
              "1 lines from senders not listed: too many senders");
}

// Lines the bridge could not keep and lines the chat window would not show are one count:
// every line sent is either shown or counted in a notice, none vanishes.
TEST_F(FrameTest, EveryLineOfAFloodIsShownOrCounted) {
    client().HandleHostConnect(kAlice, "alice");
    const int sent = 8000;
    std::thread peer([&] {
        for (int i = 0; i < sent; ++i) {
            client().HandleMessage(kAlice, zolt::Message("flood"));
        }
    });
    peer.join();
    deliver();
    vemba::ChatWindow* window = m_list->GetChatWindow(m_list->Find(kAlice));
    const wxRegEx notice("\\(([0-9]+) lines? from alice not shown: too fast\\)$");
    size_t shown = 0;
    size_t counted = 0;
    const testing::AssertionResult complete = guitest::WaitFor(
        "every line to be shown or counted",
        [&] {
            shown = counted = 0;
            for (const wxString& line : wxSplit(conversation(window), '\n')) {
                unsigned long count = 0;
                if (line.EndsWith(" alice: flood")) ++shown;
                if (notice.Matches(line) && notice.GetMatch(line, 1).ToULong(&count)) {
                    counted += count;
                }
            }
            return shown + counted == static_cast<size_t>(sent);
        },
        5s);
    EXPECT_TRUE(complete) << shown << " shown and " << counted << " counted of " << sent;
    EXPECT_GT(counted, 0u);
}

TEST_F(FrameTest, DoubleClickOnARowShowsItsChatWindow) {
    client().HandleHostConnect(kAlice, "alice");
    client().HandleHostConnect(kBob, "bob");
    deliver();
    wxCommandEvent click(wxEVT_LISTBOX_DCLICK, m_list->GetId());
    click.SetEventObject(m_list);
    click.SetInt(1);
    m_list->GetEventHandler()->ProcessEvent(click);
    vemba::ChatWindow* window = m_list->GetChatWindow(1);
    EXPECT_TRUE(guitest::WaitFor("the chat window to be shown", [&] { return window->IsShown(); }));
    EXPECT_EQ(window->GetTitle(), "Chat - bob");
    EXPECT_TRUE(conversation(window).empty());
}

// Enter on the selected row opens its chat, with the keyboard in the chat's input.
TEST_F(FrameTest, EnterOnARowOpensItsChat) {
    client().HandleHostConnect(kAlice, "alice");
    client().HandleHostConnect(kBob, "bob");
    deliver();
    m_list->SetSelection(1);
    ASSERT_TRUE(guitest::ShowAndFocus(m_frame, m_list));
    wxUIActionSimulator().Char(WXK_RETURN);
    ASSERT_TRUE(guitest::WaitFor("bob's chat window to be active", [&] {
        return vemba::ContactList::WindowOf(row(kBob)) &&
               vemba::ContactList::WindowOf(row(kBob))->IsActive();
    }));
    EXPECT_EQ(vemba::ContactList::WindowOf(row(kAlice)), nullptr);
}

TEST_F(FrameTest, OwnDisconnectionTurnsEveryRowUnknownAndReportsOnlySocketErrors) {
    struct Case {
        zolt::DisconnectionReason reason;
        bool reported;
    };
    for (const Case& c :
         {Case{zolt::HostQuit, false}, Case{zolt::Timeout, false}, Case{zolt::SockError, true}}) {
        apptest::LogCapture log;
        client().HandleHostConnect(kAlice, "alice");
        client().HandleStatus(kAlice, zolt::Status(zolt::Status::Away, "lunch"));
        client().HandleHostConnect(kBob, "bob");
        client().HandleDisconnect(c.reason);
        deliver();
        ASSERT_EQ(m_list->GetItemCount(), 2u);
        for (const vemba::ContactListItem& item : m_list->m_items) {
            EXPECT_EQ(item.StatusType, zolt::Status::Unknown) << "reason " << c.reason;
            EXPECT_TRUE(item.Description.empty()) << "reason " << c.reason;
        }
        EXPECT_EQ(log.Count("Disconnected. Socket Error!"), c.reported ? 1u : 0u)
            << "reason " << c.reason;
        EXPECT_EQ(log.Errors().size(), c.reported ? 1u : 0u) << "reason " << c.reason;
    }
}

TEST_F(FrameTest, MenusFollowTheEngineConnection) {
    if (!apptest::CanIsolateNetwork()) GTEST_SKIP() << "needs root for a network namespace";
    apptest::LogCapture log;  // the isolated engine's failed sends are reported
    m_frame->DoMenuUpdates();
    EXPECT_TRUE(menuEnabled("mitConnect"));
    EXPECT_FALSE(menuEnabled("mitDisconnect"));
    EXPECT_FALSE(menuEnabled("mitStatus"));

    client().SetName("tester");
    {
        apptest::IsolatedNetwork isolated;
        ASSERT_TRUE(isolated.ok());
        EXPECT_TRUE(m_frame->ProcessCommand(XRCID("mitConnect")));
    }
    ASSERT_TRUE(guitest::WaitFor("the client to connect", [&] { return client().IsConnected(); }));
    m_frame->DoMenuUpdates();
    EXPECT_FALSE(menuEnabled("mitConnect"));
    EXPECT_TRUE(menuEnabled("mitDisconnect"));
    EXPECT_TRUE(menuEnabled("mitStatus"));

    client().HandleHostConnect(kAlice, "alice");
    EXPECT_TRUE(m_frame->ProcessCommand(XRCID("mitDisconnect")));
    EXPECT_TRUE(guitest::WaitFor("every row to turn unknown", [&] {
        return m_list->GetItemCount() == 1 &&
               m_list->m_items[0].StatusType == zolt::Status::Unknown;
    }));
    client().Shutdown();
    EXPECT_EQ(apptest::WorkerThreads(), 0);
    deliver();  // the reports of the isolated engine's failed sends, while still captured
    m_frame->DoMenuUpdates();
    EXPECT_TRUE(menuEnabled("mitConnect"));
    EXPECT_FALSE(menuEnabled("mitDisconnect"));
    EXPECT_FALSE(menuEnabled("mitStatus"));
}

TEST_F(FrameTest, ChoosingAStatusAsksForADescriptionUnlessTurnedOff) {
    client().SetStatus(zolt::Status(zolt::Status::Available, "at my desk"));
    m_frame->SetMenuStatus(zolt::Status::Available);
    wxString shown;

    wxTEST_DIALOG(chooseStatus(6002), AnswerDescription(&shown, "out for lunch", wxID_OK));
    EXPECT_EQ(shown, "at my desk");
    EXPECT_EQ(client().GetStatus().GetType(), zolt::Status::Away);
    EXPECT_EQ(client().GetStatus().GetDescription(), "out for lunch");

    // Cancelling keeps the status and its description, and the menu shows the status kept.
    m_frame->GetMenuBar()->Check(6003, true);
    wxTEST_DIALOG(chooseStatus(6003), AnswerDescription(&shown, "ignored", wxID_CANCEL));
    EXPECT_EQ(shown, "out for lunch");
    EXPECT_EQ(client().GetStatus().GetType(), zolt::Status::Away);
    EXPECT_EQ(client().GetStatus().GetDescription(), "out for lunch");
    EXPECT_TRUE(m_frame->GetMenuBar()->IsChecked(6002));

    // Confirming an emptied text clears the description.
    wxTEST_DIALOG(chooseStatus(6003), AnswerDescription(&shown, "", wxID_OK));
    EXPECT_EQ(client().GetStatus().GetType(), zolt::Status::Busy);
    EXPECT_EQ(client().GetStatus().GetDescription(), "");

    m_frame->DoMenuUpdates();
    EXPECT_TRUE(m_frame->GetMenuBar()->IsChecked(kDescriptionId));
    wxCommandEvent untick(wxEVT_MENU, kDescriptionId);
    untick.SetInt(0);
    m_frame->ProcessWindowEvent(untick);
    m_frame->DoMenuUpdates();
    EXPECT_FALSE(m_frame->GetMenuBar()->IsChecked(kDescriptionId));

    // Without the prompt the description is kept, not forgotten.
    client().SetStatus(zolt::Status(zolt::Status::Busy, "kept"));
    shown = "not asked";
    wxTEST_DIALOG(chooseStatus(6002), AnswerDescription(&shown, "x", wxID_OK).Optional());
    EXPECT_EQ(shown, "not asked");
    EXPECT_EQ(client().GetStatus().GetType(), zolt::Status::Away);
    EXPECT_EQ(client().GetStatus().GetDescription(), "kept");

    // Turned on again, the prompt offers the text kept.
    wxCommandEvent tick(wxEVT_MENU, kDescriptionId);
    tick.SetInt(1);
    m_frame->ProcessWindowEvent(tick);
    wxTEST_DIALOG(chooseStatus(6001), AnswerDescription(&shown, "back", wxID_OK));
    EXPECT_EQ(shown, "kept");
    EXPECT_EQ(client().GetStatus().GetType(), zolt::Status::Available);
    EXPECT_EQ(client().GetStatus().GetDescription(), "back");
}

// A description longer than one datagram holds is cut to fit, so that the status still goes
// out; start-up problems the program carried on from show in the status bar.
TEST_F(FrameTest, AnOverlongDescriptionIsCutAndStartupNoticesShow) {
    wxString shown;
    wxTEST_DIALOG(chooseStatus(6002), AnswerDescription(&shown, wxString(wxT('x'), 5000), wxID_OK));
    EXPECT_EQ(client().GetStatus().GetDescription(), std::string(vemba::MaxDescriptionBytes, 'x'));

    m_frame->ShowNotices({"first", "Port \"x\" is no port number"});
    EXPECT_EQ(m_frame->GetStatusBar()->GetStatusText(),
              "Port \"x\" is no port number (and 1 more on standard error)");
}

TEST_F(FrameTest, SetMenuStatusChecksOnlyTheThreeStatusItems) {
    wxMenuBar* bar = m_frame->GetMenuBar();
    const auto checked = [bar] {
        std::string marks;
        for (int id = 6001; id <= 6004; ++id) marks += bar->IsChecked(id) ? '1' : '0';
        return marks;
    };
    m_frame->SetMenuStatus(2);
    EXPECT_EQ(checked(), "0100");
    struct Case {
        int type;
        const char* expected;
    };
    for (const Case& c : {Case{0, "0100"}, Case{4, "0100"}, Case{7, "0100"}, Case{-1, "0100"},
                          Case{3, "0010"}, Case{1, "1000"}}) {
        m_frame->SetMenuStatus(c.type);
        EXPECT_EQ(checked(), c.expected) << "type " << c.type;
    }
}

TEST_F(FrameTest, DestructionStoresThePositionAndUnregisters) {
    m_frame->Move(37, 41);
    guitest::Flush(50ms);
    const wxPoint position = m_frame->GetPosition();
    guitest::DestroyNow(m_frame);
    m_frame = nullptr;
    EXPECT_EQ(wxGetApp().m_config->ReadLong("/MainWindow/Position/x", -1), position.x);
    EXPECT_EQ(wxGetApp().m_config->ReadLong("/MainWindow/Position/y", -1), position.y);

    // Notifications after the window is gone are dropped, not delivered to a dead window.
    client().HandleHostConnect(kAlice, "alice");
    guitest::Flush(30ms);
}

// Peers' bytes are read as UTF-8 in any locale, and nothing a peer sends shows as nothing: a
// name cut inside its last character by the name field shows its whole characters, a broken
// byte in a message shows as U+FFFD.
TEST_F(FrameTest, PeersTextsShowWhateverTheirBytes) {
    guitest::ScopedLocale locale("C");
    ASSERT_TRUE(locale.ok());
    const wxString z(wxUniChar(0x17C), 1);
    client().HandleHostConnect(kAlice, std::string(31, 'a') + "\xC5");
    client().HandleHostConnect(kBob, "b\xC5\xBC");
    client().HandleMessage(kAlice, zolt::Message("za\xC5\xBC\xFF!"));
    deliver();
    EXPECT_EQ(row(kAlice).Name, wxString('a', 31));
    EXPECT_EQ(row(kBob).Name, "b" + z);
    vemba::ChatWindow* window = m_list->GetChatWindow(m_list->Find(kAlice));
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(conversation(window).Contains("za" + z + wxString(wxUniChar(0xFFFD), 1) + "!"))
        << conversation(window);
}

}  // namespace

namespace {

// A history in a folder of the test's own, used by the application while the object lives.
class ScopedHistory {
public:
    ScopedHistory() {
        char pattern[] = "/tmp/dravik-frame-history-XXXXXX";
        if (mkdtemp(pattern)) m_folder = pattern;
        wxGetApp().m_history.SetPath(m_folder + "/history.sqlite3");
        wxGetApp().m_history.SetKeeping(true);
    }
    ~ScopedHistory() {
        wxGetApp().m_history.Close();
        wxGetApp().m_history.SetKeeping(false);
        wxFileName::Rmdir(m_folder, wxPATH_RMDIR_RECURSIVE);
    }

private:
    std::string m_folder;
};

}  // namespace

// Lines the user is not reading are counted on the row and in both titles until the user
// activates the chat window.
TEST_F(FrameTest, UnreadLinesAreCountedUntilTheChatIsActivated) {
    client().HandleHostConnect(kAlice, "alice");
    client().HandleMessage(kAlice, zolt::Message("one"));
    client().HandleMessage(kAlice, zolt::Message("two"));
    deliver();
    vemba::ChatWindow* window = vemba::ContactList::WindowOf(row(kAlice));
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(row(kAlice).Unread, 2u);
    EXPECT_EQ(m_frame->GetTitle(), "(2) dravik");
    EXPECT_EQ(window->GetTitle(), "(2) Chat - alice");
    EXPECT_FALSE(window->IsActive()) << "a message activated its window";

    window->Present();
    ASSERT_TRUE(
        guitest::WaitFor("the count to be cleared", [&] { return row(kAlice).Unread == 0; }));
    EXPECT_EQ(m_frame->GetTitle(), "dravik");
    EXPECT_EQ(window->GetTitle(), "Chat - alice");

    // While the user reads the chat, its lines are read as they come.
    client().HandleMessage(kAlice, zolt::Message("three"));
    deliver();
    EXPECT_EQ(row(kAlice).Unread, 0u);
    EXPECT_EQ(m_frame->GetTitle(), "dravik");
}

// With "Open chat windows for new messages" off, a message opens nothing: it is counted,
// and the window the user opens later holds it.
TEST_F(FrameTest, WithoutOpeningWindowsAMessageIsOnlyCounted) {
    vemba::ChatSettings off;
    off.openWindows = false;
    off.Write(*wxGetApp().m_config);
    // The frame reads the settings when it is made and when the dialog closes; make anew.
    guitest::DestroyNow(m_frame);
    m_frame = new vemba::Frame(nullptr, guitest::AppServices());
    m_frame->Show(true);
    m_list = dynamic_cast<vemba::ContactList*>(m_frame->FindWindow(XRCID("cstContactList")));

    client().HandleHostConnect(kAlice, "alice");
    client().HandleMessage(kAlice, zolt::Message("quiet"));
    deliver();
    ASSERT_NE(vemba::ContactList::WindowOf(row(kAlice)), nullptr);
    EXPECT_FALSE(vemba::ContactList::WindowOf(row(kAlice))->IsShown());
    EXPECT_EQ(row(kAlice).Unread, 1u);
    EXPECT_TRUE(conversation(vemba::ContactList::WindowOf(row(kAlice))).Contains("alice: quiet"));
    vemba::ChatSettings().Write(*wxGetApp().m_config);
}

// A line is stored before it is shown: a chat window made later (here, after the program's
// next start, which the new main window stands for) shows it from the history.
TEST_F(FrameTest, ReceivedLinesAreStoredAndComeBackInANewWindow) {
    ScopedHistory history;
    client().HandleHostConnect(kAlice, "alice");
    client().HandleMessage(kAlice, zolt::Message("kept for later"));
    deliver();
    ASSERT_NE(vemba::ContactList::WindowOf(row(kAlice)), nullptr);

    guitest::DestroyNow(m_frame);
    m_frame = new vemba::Frame(nullptr, guitest::AppServices());
    m_frame->Show(true);
    m_list = dynamic_cast<vemba::ContactList*>(m_frame->FindWindow(XRCID("cstContactList")));
    client().HandleHostConnect(kAlice, "alice");
    deliver();
    vemba::ChatWindow* window = m_list->GetChatWindow(m_list->Find(kAlice));
    ASSERT_TRUE(guitest::WaitFor("the stored line to be shown", [&] {
        return conversation(window).Contains("alice: kept for later");
    })) << conversation(window);
}

// A line that comes while a new window's history is on its way is shown after the history,
// once: the history holds the lines recorded before the window asked, the new line follows.
TEST_F(FrameTest, ALineThatComesWhileTheHistoryLoadsFollowsIt) {
    ScopedHistory history;
    client().HandleHostConnect(kAlice, "alice");
    client().HandleMessage(kAlice, zolt::Message("from before"));
    deliver();
    ASSERT_NE(vemba::ContactList::WindowOf(row(kAlice)), nullptr);

    guitest::DestroyNow(m_frame);
    m_frame = new vemba::Frame(nullptr, guitest::AppServices());
    m_frame->Show(true);
    m_list = dynamic_cast<vemba::ContactList*>(m_frame->FindWindow(XRCID("cstContactList")));
    // The line makes the window, which asks for its history, and is recorded after that.
    client().HandleHostConnect(kAlice, "alice");
    client().HandleMessage(kAlice, zolt::Message("just now"));
    deliver();
    vemba::ChatWindow* window = vemba::ContactList::WindowOf(row(kAlice));
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(guitest::WaitFor("both lines to be shown", [&] {
        return conversation(window).Contains("alice: just now") &&
               conversation(window).Contains("alice: from before");
    })) << conversation(window);
    const wxArrayString lines = wxSplit(conversation(window).BeforeLast('\n'), '\n', '\0');
    ASSERT_EQ(lines.size(), 2u) << conversation(window);
    EXPECT_TRUE(lines[0].EndsWith("alice: from before")) << lines[0];
    EXPECT_TRUE(lines[1].EndsWith("alice: just now")) << lines[1];
}
