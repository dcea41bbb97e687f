// What a chat window does for the person using it: the keyboard is never taken by a new
// message and is in the input whenever the user opens the window; Escape and Ctrl+W close
// it; text that could not go stays in the input; unread lines show in the title; earlier
// lines come back with their dates.
#include <glib.h>
#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>
#include <wx/xrc/xmlres.h>

#include <ctime>
#include <vector>

#include "app.h"
#include "chatwindow.h"
#include "guitest.h"
#include "messageboxexpect.h"

using guitest::WaitFor;
using namespace std::chrono_literals;
using vemba::ChatWindow;

namespace {

const zolt::HostId Peer = 0x0A630002;  // 10.99.0.2

class ChatHabits : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(wxGetApp().m_client.IsConnected());
        m_window = new ChatWindow(nullptr, "alice", Peer, guitest::AppServices());
        m_conversation = wxDynamicCast(m_window->FindWindow(XRCID("txtConversation")), wxTextCtrl);
        m_input = wxDynamicCast(m_window->FindWindow(XRCID("txtMessage")), wxTextCtrl);
        ASSERT_NE(m_conversation, nullptr);
        ASSERT_NE(m_input, nullptr);
    }

    void TearDown() override {
        if (m_window) guitest::DestroyNow(m_window);
        if (m_other) guitest::DestroyNow(m_other);
    }

    // Another top-level window with a text field, active, the keyboard in the field: the
    // program the user is typing in.
    wxTextCtrl* otherWindowTyping() {
        m_other = new wxFrame(nullptr, wxID_ANY, "elsewhere", wxPoint(600, 50), wxSize(300, 200));
        auto* field = new wxTextCtrl(m_other, wxID_ANY);
        EXPECT_TRUE(guitest::ShowAndFocus(m_other, field));
        return field;
    }

    void send() {
        wxCommandEvent click(wxEVT_BUTTON, XRCID("btnSend"));
        m_window->ProcessWindowEvent(click);
    }

    wxString conversation() const { return m_conversation->GetValue(); }

    ChatWindow* m_window = nullptr;
    wxFrame* m_other = nullptr;
    wxTextCtrl* m_conversation = nullptr;
    wxTextCtrl* m_input = nullptr;
    wxUIActionSimulator m_sim;
};

// A line for a chat the user is not reading asks for attention; the toolkit ends that request
// a few seconds later from a timeout of its own. A window closed for good before then must
// leave no timeout behind: it would work on the freed window (a GTK critical, or a crash).
TEST_F(ChatHabits, AWindowDestroyedWhileAskingForAttentionLeavesNothingBehind) {
    static int criticals = 0;
    criticals = 0;
    const guint handler = g_log_set_handler(
        "Gtk", static_cast<GLogLevelFlags>(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING),
        [](const gchar*, GLogLevelFlags, const gchar* message, gpointer) {
            ++criticals;
            ADD_FAILURE() << message;
        },
        nullptr);
    otherWindowTyping();
    m_window->ShowWithoutActivating();
    ASSERT_TRUE(
        WaitFor("the chat window to be on screen", [this] { return m_window->IsShownOnScreen(); }));
    ASSERT_FALSE(m_window->IsActive());
    m_window->RequestUserAttention(wxUSER_ATTENTION_INFO);
    guitest::DestroyNow(m_window);
    m_window = nullptr;
    // The toolkit's timeout is 5 s.
    guitest::Flush(5500ms);
    g_log_remove_handler("Gtk", handler);
    EXPECT_EQ(criticals, 0);
}

// A new message shows a hidden window, but the keyboard stays in the program the user is
// typing in: the next keystrokes land there, not in the chat.
TEST_F(ChatHabits, QuietShowLeavesTheKeyboardWhereItIs) {
    wxTextCtrl* field = otherWindowTyping();
    m_window->ShowQuietly();
    m_window->AppendMessage("are you there?", ChatWindow::Incoming);
    ASSERT_TRUE(
        WaitFor("the chat window to be on screen", [this] { return m_window->IsShownOnScreen(); }));
    guitest::Flush(300ms);
    EXPECT_FALSE(m_window->IsActive());
    EXPECT_TRUE(m_other->IsActive());

    m_sim.Text("abc");
    EXPECT_TRUE(WaitFor("the typing to reach the other window",
                        [field] { return field->GetValue() == "abc"; }))
        << "other window holds \"" << field->GetValue() << "\"";
    EXPECT_TRUE(m_input->GetValue().empty());
}

// Opened by the user, after any way of closing, the window has the keyboard in its input.
TEST_F(ChatHabits, CloseKeysAndReopeningPutTheKeyboardInTheInput) {
    struct Case {
        const char* name;
        int key;
        int modifiers;
    };
    const Case cases[] = {{"Escape", WXK_ESCAPE, wxMOD_NONE},
                          {"Ctrl+W", 'W', wxMOD_CONTROL},
                          {"the window's close", 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_window->Present();
        ASSERT_TRUE(WaitFor("the window to be active", [this] { return m_window->IsActive(); }));
        // The reader clicked into the transcript before closing.
        m_conversation->SetFocus();
        guitest::Flush();
        if (c.key != 0) {
            m_sim.Char(c.key, c.modifiers);
        } else {
            m_window->Close();
        }
        ASSERT_TRUE(WaitFor("the window to be hidden", [this] { return !m_window->IsShown(); }));

        m_window->Present();
        ASSERT_TRUE(WaitFor("the window to be active again and the keyboard in the input", [this] {
            return m_window->IsActive() && wxWindow::FindFocus() == m_input;
        }));
        m_input->Clear();
        m_sim.Text("typed");
        EXPECT_TRUE(WaitFor("the input to hold what was typed",
                            [this] { return m_input->GetValue() == "typed"; }))
            << "input: \"" << m_input->GetValue() << "\" pane: \"" << conversation()
            << "\" focus: " << wxWindow::FindFocus();
        m_input->Clear();
    }
}

// Text that cannot go stays in the input, and the pane says why.
TEST_F(ChatHabits, TextThatCannotGoStaysInTheInput) {
    struct Case {
        bool online;
        const char* reason;
    };
    const Case cases[] = {{false, "not delivered: alice is offline"},
                          {true, "Message not sent: not connected."}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        m_window->SetPeerOnline(c.online);
        m_input->SetValue("keep me");
        send();
        EXPECT_EQ(m_input->GetValue(), "keep me");
        EXPECT_TRUE(WaitFor("the reason in the pane", [&] {
            return conversation().Contains(c.reason);
        })) << conversation();
        EXPECT_FALSE(conversation().Contains(" me: keep me")) << conversation();
    }
}

TEST_F(ChatHabits, UnreadCountLeadsTheTitle) {
    EXPECT_EQ(m_window->GetTitle(), "Chat - alice");
    m_window->SetUnread(2);
    EXPECT_EQ(m_window->GetTitle(), "(2) Chat - alice");
    m_window->SetPeerName("alicja");
    EXPECT_EQ(m_window->GetTitle(), "(2) Chat - alicja");
    m_window->SetUnread(0);
    EXPECT_EQ(m_window->GetTitle(), "Chat - alicja");
}

// Activating the window is reading it: the read handler runs.
TEST_F(ChatHabits, ActivationIsReading) {
    int reads = 0;
    m_window->SetReadHandler([&reads] { ++reads; });
    m_window->Present();
    EXPECT_TRUE(WaitFor("the read handler to run", [&reads] { return reads > 0; }));
}

// Earlier lines keep their own times and delivery marks, with a line naming the day
// wherever the day changes.
TEST_F(ChatHabits, HistoryShowsDatesWhereTheDayChanges) {
    wxDateTime dayOne(10, wxDateTime::Mar, 2026, 9, 15, 0);
    wxDateTime dayTwo(11, wxDateTime::Mar, 2026, 18, 30, 0);
    using Verdict = vemba::PastLine::Verdict;
    const std::vector<vemba::PastLine> lines = {
        {"good morning", false, dayOne.GetTicks(), Verdict::Unknown},
        {"morning!", true, dayOne.GetTicks() + 60, Verdict::Delivered},
        {"next day", true, dayTwo.GetTicks(), Verdict::NotDelivered},
    };
    m_window->ShowHistory(lines);
    m_window->AppendMessage("today", ChatWindow::Incoming);
    ASSERT_TRUE(WaitFor("the lines to be shown",
                        [this] { return conversation().Contains("alice: today"); }));

    wxArrayString shown = wxSplit(conversation().BeforeLast('\n'), '\n', '\0');
    ASSERT_EQ(shown.size(), 7u) << conversation();
    EXPECT_TRUE(shown[0].Contains(dayOne.Format("%x"))) << shown[0];
    EXPECT_TRUE(shown[1].StartsWith(dayOne.Format("%X") + " alice: good morning")) << shown[1];
    EXPECT_TRUE(shown[2].EndsWith(" me: morning!" + wxString::FromUTF8(" \u2713\u2713")))
        << shown[2];
    EXPECT_TRUE(shown[3].Contains(dayTwo.Format("%x"))) << shown[3];
    EXPECT_TRUE(shown[4].EndsWith(" me: next day" + ChatWindow::NotDeliveredMark())) << shown[4];
    EXPECT_TRUE(shown[5].Contains(wxDateTime::Now().Format("%x"))) << shown[5];
    EXPECT_TRUE(shown[6].Contains(" alice: today")) << shown[6];
}

// The history arrives after the window has shown newer lines (it is read on another thread):
// it goes before them, with date lines where the days change.
TEST_F(ChatHabits, HistoryOnItsWayGoesBeforeTheLinesShownMeanwhile) {
    const wxDateTime earlier(10, wxDateTime::Mar, 2026, 9, 15, 0);
    m_window->AwaitHistory();
    m_window->AppendMessage("while it loads", ChatWindow::Incoming);
    const std::vector<vemba::PastLine> lines = {
        {"from the history", false, earlier.GetTicks(), vemba::PastLine::Verdict::Unknown}};
    m_window->ShowHistory(lines);
    ASSERT_TRUE(WaitFor("the lines to be shown",
                        [this] { return conversation().Contains("alice: while it loads"); }));

    const wxArrayString shown = wxSplit(conversation().BeforeLast('\n'), '\n', '\0');
    ASSERT_EQ(shown.size(), 4u) << conversation();
    EXPECT_TRUE(shown[0].Contains(earlier.Format("%x"))) << shown[0];
    EXPECT_TRUE(shown[1].EndsWith(" alice: from the history")) << shown[1];
    EXPECT_TRUE(shown[2].Contains(wxDateTime::Now().Format("%x"))) << shown[2];
    EXPECT_TRUE(shown[3].EndsWith(" alice: while it loads")) << shown[3];
}

// A conversation cleared while its history was on its way stays cleared: the history that
// arrives later is from before.
TEST_F(ChatHabits, ClearingDropsTheHistoryOnItsWay) {
    m_window->AwaitHistory();
    m_window->AppendMessage("cleared", ChatWindow::Incoming);
    wxCommandEvent click(wxEVT_BUTTON, XRCID("btnClearHistory"));
    wxTEST_DIALOG(m_window->ProcessWindowEvent(click), wxExpectModal<wxMessageDialog>(wxID_YES));
    const std::vector<vemba::PastLine> lines = {{"from before clearing", false,
                                                 wxDateTime::Now().GetTicks(),
                                                 vemba::PastLine::Verdict::Unknown}};
    m_window->ShowHistory(lines);
    m_window->AppendMessage("after clearing", ChatWindow::Incoming);
    ASSERT_TRUE(WaitFor("the new line to be shown",
                        [this] { return conversation().Contains("alice: after clearing"); }));
    EXPECT_FALSE(conversation().Contains("from before clearing")) << conversation();
    EXPECT_FALSE(conversation().Contains("alice: cleared")) << conversation();
}

}  // namespace
