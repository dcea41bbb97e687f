// The main window as a desktop program: the own status line, the filter, the row menu,
// tooltips, and chat windows that never cover the program's dialogs.
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/clipbrd.h>
#include <wx/statbmp.h>
#include <wx/statusbr.h>
#include <wx/uiaction.h>

#include <algorithm>
#include <string>
#include <vector>

#include "apptestutil.h"
#include "frametest.h"
#include "ownstatusline.h"
#include "windowstack.h"
#include "zolt/message.h"

namespace {

using namespace frametest;
using guitest::StackedTitles;

// Position in the stack (higher is above) of the first window whose title contains part.
int StackPosition(const std::vector<std::string>& titles, const std::string& part) {
    for (size_t i = 0; i < titles.size(); ++i) {
        if (titles[i].find(part) != std::string::npos) return static_cast<int>(i);
    }
    return -1;
}

std::string Joined(const std::vector<std::string>& titles) {
    std::string all;
    for (const std::string& title : titles) all += "[" + title + "] ";
    return all;
}

// Records the first popup menu opened from the given windows, then closes it with Escape
// as a user would.
class PopupRecorder {
public:
    explicit PopupRecorder(std::vector<wxWindow*> windows) : m_windows(std::move(windows)) {
        for (wxWindow* window : m_windows) {
            window->Bind(wxEVT_MENU_OPEN, &PopupRecorder::onOpen, this);
        }
    }
    ~PopupRecorder() {
        for (wxWindow* window : m_windows) {
            window->Unbind(wxEVT_MENU_OPEN, &PopupRecorder::onOpen, this);
        }
    }

    bool opened = false;
    std::vector<wxString> labels;
    std::vector<int> ids;
    std::vector<int> checked;

private:
    void onOpen(wxMenuEvent& event) {
        event.Skip();
        wxMenu* menu = event.GetMenu();
        if (opened || !menu) return;
        opened = true;
        for (wxMenuItem* item : menu->GetMenuItems()) {
            if (item->IsSeparator()) continue;
            labels.push_back(item->GetItemLabelText());
            ids.push_back(item->GetId());
            if (item->IsCheckable() && item->IsChecked()) checked.push_back(item->GetId());
        }
        wxTheApp->CallAfter([] { wxUIActionSimulator().Char(WXK_ESCAPE); });
    }

    std::vector<wxWindow*> m_windows;
};

class FrameDesktop : public FrameTest {
protected:
    void addPeers() {
        client().HandleHostConnect(kAlice, "alice");
        client().HandleHostConnect(kBob, "bob");
        client().HandleStatus(kBob, zolt::Status(zolt::Status::Away, "at lunch"));
        client().HandleHostConnect(kStranger, "carol");
        deliver();
        ASSERT_EQ(m_list->GetItemCount(), 3u);
    }

    // Clicks with the given button in the middle of a window's area, relative to window.
    void clickAt(wxWindow* window, const wxRect& area, int button = wxMOUSE_BTN_LEFT) {
        m_sim.MouseMove(window->ClientToScreen(area.GetPosition() + area.GetSize() / 2));
        guitest::Flush(100ms);
        m_sim.MouseClick(button);
    }

    wxTextCtrl* filter() { return XRCCTRL(*m_frame, "txtFilter", wxTextCtrl); }
    wxButton* statusButton() { return XRCCTRL(*m_frame, "btnOwnStatus", wxButton); }

    // The names of the rows shown, top to bottom.
    std::vector<wxString> shownNames() {
        std::vector<wxString> names;
        for (size_t row = 0; row < m_list->GetItemCount(); ++row) {
            names.push_back(m_list->m_items[m_list->ItemAt(static_cast<int>(row))].Name);
        }
        return names;
    }

    wxUIActionSimulator m_sim;
};

TEST_F(FrameDesktop, CtrlFFiltersByNickOrAddressAndEscapeClearsIt) {
    addPeers();
    ASSERT_TRUE(guitest::ShowAndFocus(m_frame, m_list));
    m_sim.Char('F', wxMOD_CONTROL);
    ASSERT_TRUE(guitest::WaitFor("the filter box to take the keyboard",
                                 [&] { return wxWindow::FindFocus() == filter(); }));

    struct Case {
        const char* typed;
        std::vector<wxString> shown;
    };
    const Case cases[] = {
        {"BO", {"bob"}},  // a nick, whatever the case
        {"10.99.0.", {"alice", "bob", "carol"}},
        {".0.9", {"carol"}},  // an address
        {"nobody", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        filter()->SelectAll();
        m_sim.Text(c.typed);
        EXPECT_TRUE(guitest::WaitFor("the list to show the matching rows",
                                     [&] { return shownNames() == c.shown; }));
    }
    // A rename is filtered too, once its batch is through.
    filter()->ChangeValue("");
    m_sim.Text("ali");
    ASSERT_TRUE(guitest::WaitFor("alice alone", [&] { return shownNames().size() == 1; }));
    client().HandleHostConnect(kBob, "alibaba");
    deliver();
    EXPECT_TRUE(guitest::WaitFor("the renamed bob to show too", [&] {
        return shownNames() == std::vector<wxString>{"alice", "alibaba"};
    }));

    m_sim.Char(WXK_ESCAPE);
    EXPECT_TRUE(guitest::WaitFor("Escape to clear the filter", [&] {
        return filter()->IsEmpty() && m_list->GetItemCount() == 3;
    }));
    m_sim.Char(WXK_ESCAPE);
    EXPECT_TRUE(guitest::WaitFor("a second Escape to go back to the list",
                                 [&] { return wxWindow::FindFocus() == m_list; }));
}

TEST_F(FrameDesktop, SelectionSurvivesTheFilter) {
    addPeers();
    m_list->SelectOnly(m_list->Find(kBob));
    m_list->Select(m_list->RowOf(m_list->Find(kStranger)));
    m_list->SetFilter("carol");
    EXPECT_EQ(m_list->SelectedItems(), std::vector<int>{m_list->Find(kStranger)});
    // What the filter hid is no longer selected: a send to the selected rows reaches only
    // rows the user could see.
    m_list->SetFilter("");
    EXPECT_EQ(m_list->SelectedItems(), std::vector<int>{m_list->Find(kStranger)});
}

TEST_F(FrameDesktop, RowsExplainThemselvesInATooltip) {
    addPeers();
    struct Case {
        zolt::HostId host;
        const char* tooltip;
    };
    const Case cases[] = {{kAlice, "alice\nAvailable\n10.99.0.2"},
                          {kBob, "bob\nAway: at lunch\n10.99.0.3"}};
    for (const Case& c : cases) {
        EXPECT_EQ(vemba::ContactList::TooltipFor(row(c.host)), c.tooltip);
    }
    client().HandleHostDisconnect(kAlice, zolt::HostQuit);
    deliver();
    EXPECT_EQ(vemba::ContactList::TooltipFor(row(kAlice)), "alice\nUnavailable\n10.99.0.2");

    // Under the mouse, for real.
    ASSERT_TRUE(guitest::ShowAndFocus(m_frame, m_list));
    const wxRect bobRow = m_list->GetItemRect(m_list->RowOf(m_list->Find(kBob)));
    m_sim.MouseMove(m_list->ClientToScreen(bobRow.GetPosition() + wxPoint(30, 5)));
    EXPECT_TRUE(guitest::WaitFor("bob's tooltip", [&] {
        return m_list->GetToolTipText() == "bob\nAway: at lunch\n10.99.0.3";
    }));
}

TEST_F(FrameDesktop, TheRowMenuOpensChatsAndCopiesAddressesAndNicks) {
    addPeers();
    ASSERT_TRUE(guitest::ShowAndFocus(m_frame, m_list));
    {
        PopupRecorder popup({m_list, m_frame});
        clickAt(m_list, m_list->GetItemRect(m_list->RowOf(m_list->Find(kBob))), wxMOUSE_BTN_RIGHT);
        ASSERT_TRUE(guitest::WaitFor("the row menu to open", [&] { return popup.opened; }));
        EXPECT_EQ(popup.labels, (std::vector<wxString>{"Open chat", "Copy address", "Copy nick"}));
    }
    // The right click selected the row it was on.
    EXPECT_EQ(m_list->SelectedItems(), std::vector<int>{m_list->Find(kBob)});

    auto choose = [&](int id) {
        wxCommandEvent event(wxEVT_MENU, id);
        m_list->GetEventHandler()->ProcessEvent(event);
    };
    auto clipboard = [] {
        wxClipboardLocker locker;
        wxTextDataObject text;
        return !!locker && wxTheClipboard->GetData(text) ? text.GetText() : wxString("(none)");
    };
    choose(vemba::ContactList::CopyAddressId);
    EXPECT_EQ(clipboard(), "10.99.0.3");
    m_list->Select(m_list->RowOf(m_list->Find(kStranger)));
    choose(vemba::ContactList::CopyNickId);
    EXPECT_EQ(clipboard(), "bob\ncarol");
    choose(vemba::ContactList::OpenChatId);
    EXPECT_TRUE(guitest::WaitFor("both chat windows to show", [&] {
        return vemba::ContactList::WindowOf(row(kBob)) &&
               vemba::ContactList::WindowOf(row(kBob))->IsShown() &&
               vemba::ContactList::WindowOf(row(kStranger)) &&
               vemba::ContactList::WindowOf(row(kStranger))->IsShown();
    }));
}

// The status line shows the own status and offers the status menu; offline it says so.
TEST_F(FrameDesktop, TheStatusLineShowsTheOwnStatusAndOffersTheMenu) {
    if (!apptest::CanIsolateNetwork()) GTEST_SKIP() << "needs root for a network namespace";
    apptest::LogCapture log;
    m_frame->UpdateWindowUI(wxUPDATE_UI_RECURSE);
    EXPECT_EQ(statusButton()->GetLabelText(), "Offline");

    client().SetName("tester");
    client().SetStatus(zolt::Status(zolt::Status::Away, "at lunch"));
    {
        apptest::IsolatedNetwork isolated;
        ASSERT_TRUE(isolated.ok());
        ASSERT_TRUE(m_frame->ProcessCommand(XRCID("mitConnect")));
    }
    ASSERT_TRUE(guitest::WaitFor("the client to connect", [&] { return client().IsConnected(); }));
    m_frame->UpdateWindowUI(wxUPDATE_UI_RECURSE);
    EXPECT_EQ(statusButton()->GetLabelText(), "Away: at lunch");
    auto* icon = XRCCTRL(*m_frame, "bmpOwnStatus", wxStaticBitmap);
    ASSERT_NE(icon, nullptr);
    EXPECT_TRUE(icon->GetBitmap().IsOk());
    // The icon shows on the screen, not only in the control.
    EXPECT_TRUE(guitest::WaitFor("the status icon to be drawn", [&] {
        const wxImage shot = guitest::GrabClient(icon);
        return shot.IsOk() && !guitest::InkBounds(shot, wxRect(shot.GetSize())).IsEmpty();
    }));

    ASSERT_TRUE(guitest::ShowAndFocus(m_frame));
    {
        PopupRecorder popup({statusButton(), m_frame});
        clickAt(statusButton(), wxRect(statusButton()->GetClientSize()));
        ASSERT_TRUE(guitest::WaitFor("the status menu to open", [&] { return popup.opened; }));
        EXPECT_EQ(popup.labels,
                  (std::vector<wxString>{"Available", "Away", "Busy", "Description"}));
        // Away, and the description prompt, are checked.
        EXPECT_EQ(popup.checked, (std::vector<int>{6002, kDescriptionId}));
    }
    client().Shutdown();
    deliver();
    m_frame->UpdateWindowUI(wxUPDATE_UI_RECURSE);
    EXPECT_EQ(statusButton()->GetLabelText(), "Offline");
}

// However a message comes in, a chat window never covers the modal dialog in front: an
// open one stays where it is, a new one waits until the dialog is answered.
TEST_F(FrameDesktop, ChatWindowsStayBelowAModalDialog) {
    addPeers();
    vemba::ChatWindow* open = m_list->GetChatWindow(m_list->Find(kBob));
    open->Present();
    ASSERT_TRUE(guitest::WaitFor("bob's chat to be active", [&] { return open->IsActive(); }));

    std::vector<std::string> before, after;
    m_frame->CallAfter([&] {
        EXPECT_TRUE(guitest::WaitFor("the settings dialog to be stacked", [&] {
            return StackPosition(StackedTitles(), "Settings") >= 0;
        }));
        guitest::Flush(200ms);
        before = StackedTitles();
        // One to the open chat, one to a chat not opened yet.
        client().HandleMessage(kBob, zolt::Message("are you there?"));
        client().HandleMessage(kAlice, zolt::Message("hello"));
        deliver();
        guitest::Flush(300ms);
        after = StackedTitles();
        for (wxWindow* window : wxTopLevelWindows) {
            auto* dialog = dynamic_cast<wxDialog*>(window);
            if (dialog && dialog->IsModal()) dialog->EndModal(wxID_CANCEL);
        }
    });
    m_frame->ProcessCommand(XRCID("mitSettings"));

    const int dialog = StackPosition(before, "Settings");
    ASSERT_GE(dialog, 0) << Joined(before);
    EXPECT_GT(dialog, StackPosition(before, "Chat - bob")) << Joined(before);
    const int dialogAfter = StackPosition(after, "Settings");
    EXPECT_GT(dialogAfter, StackPosition(after, "Chat - bob")) << Joined(after);
    // A chat not shown yet waits for the dialog to be answered.
    EXPECT_LT(StackPosition(after, "Chat - alice"), dialogAfter) << Joined(after);
    EXPECT_TRUE(guitest::WaitFor("alice's chat to show once the dialog is closed", [&] {
        return vemba::ContactList::WindowOf(row(kAlice)) &&
               vemba::ContactList::WindowOf(row(kAlice))->IsShown();
    }));
    EXPECT_FALSE(vemba::ContactList::WindowOf(row(kAlice))->IsActive());
}

// One line to several selected peers goes through each chat window's own send; here, with
// the engine not connected, it goes to none, and each window comes up saying why while the
// status bar names them (a few, and how many more).
TEST_F(FrameDesktop, ALineToSeveralThatCannotGoIsShownInEachWindow) {
    std::vector<zolt::HostId> hosts;
    for (int i = 0; i < 7; ++i) {
        hosts.push_back(kAlice + static_cast<zolt::HostId>(i) * 0x10);
        client().HandleHostConnect(hosts.back(), wxString::Format("peer%d", i).ToStdString());
    }
    deliver();
    for (zolt::HostId host : hosts) m_list->Select(m_list->RowOf(m_list->Find(host)));
    ASSERT_EQ(m_list->SelectedItems().size(), hosts.size());

    wxString shown;
    wxTEST_DIALOG(m_frame->ProcessCommand(XRCID("mitMessageSeveral")),
                  AnswerDescription(&shown, "hello all", wxID_OK));
    EXPECT_EQ(m_frame->GetStatusBar()->GetStatusText(),
              "Message not sent to peer0, peer1, peer2, peer3, peer4 and 2 more: see their chat "
              "windows");
    for (zolt::HostId host : hosts) {
        vemba::ChatWindow* window = vemba::ContactList::WindowOf(row(host));
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(
            guitest::WaitFor("the chat window to come up", [&] { return window->IsShown(); }));
        EXPECT_TRUE(conversation(window).Contains("Message not sent: not connected."));
    }
}

}  // namespace
