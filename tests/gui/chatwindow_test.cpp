#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>
#include <wx/xrc/xmlres.h>

#include <vector>

#include "app.h"
#include "chatwindow.h"
#include "guitest.h"

using guitest::WaitFor;
using namespace std::chrono_literals;
using vemba::ChatWindow;

namespace {

const zolt::HostId Peer = 0x0A630002;  // 10.99.0.2

const wxColour Black(0, 0, 0);
const wxColour Green(0, 255, 0);
const wxColour Red(255, 0, 0);
const wxColour Grey(192, 192, 192);

const char* const NotConnected = " (not sent: not connected)";

// One chat window for "alice"; the engine is not connected in these tests.
class ChatWindowTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(wxGetApp().m_client.IsConnected());
        m_window = new ChatWindow(nullptr, "alice", Peer);
        m_conversation = wxDynamicCast(m_window->FindWindow(XRCID("txtConversation")), wxTextCtrl);
        m_input = wxDynamicCast(m_window->FindWindow(XRCID("txtMessage")), wxTextCtrl);
        m_send = wxDynamicCast(m_window->FindWindow(XRCID("btnSend")), wxButton);
        ASSERT_NE(m_conversation, nullptr);
        ASSERT_NE(m_input, nullptr);
        ASSERT_NE(m_send, nullptr);
    }

    void TearDown() override { guitest::DestroyNow(m_window); }

    void showWithInputFocus() { ASSERT_TRUE(guitest::ShowAndFocus(m_window, m_input)); }

    // Types text into the focused input and waits until the control holds it.
    void type(const char* text) {
        const wxString expected = m_input->GetValue() + text;
        m_sim.Text(text);
        ASSERT_TRUE(WaitFor([&] { return m_input->GetValue() == expected; }))
            << "input holds \"" << m_input->GetValue() << "\"";
    }

    void press(int key, int modifiers = wxMOD_NONE) {
        m_sim.Char(key, modifiers);
        guitest::Flush(150ms);
    }

    wxString conversation() const { return m_conversation->GetValue(); }

    wxColour colourAt(long position) const {
        wxTextAttr style;
        EXPECT_TRUE(m_conversation->GetStyle(position, style)) << "at " << position;
        return style.GetTextColour();
    }

    ChatWindow* m_window = nullptr;
    wxTextCtrl* m_conversation = nullptr;
    wxTextCtrl* m_input = nullptr;
    wxButton* m_send = nullptr;
    wxUIActionSimulator m_sim;
};

TEST(ChatWindowTitleTest, TitleCarriesTheNickname) {
    const std::vector<wxString> names = {"alice", "", "100% %s %d %n",
                                         wxString::FromUTF8("zażółć gęślą")};
    for (const wxString& name : names) {
        auto* window = new ChatWindow(nullptr, name, Peer);
        EXPECT_EQ(window->GetTitle(), "Chat - " + name);
        EXPECT_FALSE(window->IsShown());
        guitest::DestroyNow(window);
    }
}

TEST_F(ChatWindowTest, LinesCarryTimeColouredLabelAndText) {
    m_window->AppendMessage("hello", ChatWindow::Incoming);
    m_window->AppendMessage("hi there", ChatWindow::Outgoing);
    m_window->AppendMessage("what", static_cast<ChatWindow::MessageType>(7));

    const wxString text = conversation();
    const wxArrayString lines = wxSplit(text.BeforeLast('\n'), '\n', '\0');
    ASSERT_EQ(lines.size(), 3u) << text;
    ASSERT_TRUE(text.EndsWith("\n"));

    struct Case {
        wxString label;
        wxString body;
        wxColour colour;
    };
    const Case cases[] = {
        {"alice", "hello", Green}, {"me", "hi there", Red}, {"unknown", "what", Grey}};
    long lineStart = 0;
    for (size_t i = 0; i < 3; ++i) {
        const wxString& line = lines[i];
        const wxString tail = " " + cases[i].label + ": " + cases[i].body;
        ASSERT_TRUE(line.EndsWith(tail)) << line;
        const wxString time = line.Left(line.length() - tail.length());
        EXPECT_FALSE(time.empty());
        EXPECT_FALSE(time.Contains(" ")) << time;

        const long label = lineStart + static_cast<long>(time.length()) + 1;
        EXPECT_EQ(colourAt(label), cases[i].colour) << cases[i].label;
        EXPECT_EQ(colourAt(label + static_cast<long>(cases[i].label.length()) - 1),
                  cases[i].colour);
        const long body = label + static_cast<long>(cases[i].label.length()) + 2;
        EXPECT_EQ(colourAt(body), Black) << cases[i].body;
        if (i > 0) {
            EXPECT_EQ(colourAt(lineStart), Black) << "time of line " << i;
        }
        lineStart += static_cast<long>(line.length()) + 1;
    }
}

TEST_F(ChatWindowTest, TimeUsesTheLocaleRepresentation) {
    m_window->AppendMessage("x", ChatWindow::Incoming);
    const wxString time = conversation().BeforeFirst(' ');
    wxDateTime parsed;
    wxString::const_iterator end;
    // In the C.UTF-8 locale of the tests, %X is HH:MM:SS.
    ASSERT_TRUE(parsed.ParseFormat(time, "%H:%M:%S", &end)) << time;
    EXPECT_TRUE(end == time.end());
}

TEST_F(ChatWindowTest, TextIsAppendedUnchanged) {
    const std::vector<wxString> texts = {"two\nlines",        "  ",
                                         "%s %n %d",          wxString::FromUTF8("zażółć"),
                                         wxString(5000, 'x'), "\t\x01\x7f\r"};
    for (const wxString& text : texts) {
        m_conversation->Clear();
        m_window->AppendMessage(text, ChatWindow::Incoming);
        const wxString value = conversation();
        EXPECT_TRUE(value.EndsWith(" alice: " + text + "\n")) << value.Left(80);
    }
}

// A NUL character, which a peer's message may carry, would make the native control drop
// the rest of the line; it is shown as U+FFFD and the line stays whole.
TEST_F(ChatWindowTest, NulCharactersDoNotBreakTheLine) {
    const wxString nul(wxUniChar(0));
    auto* window = new ChatWindow(nullptr, "ev" + nul + "il", Peer);
    auto* conversation = wxDynamicCast(window->FindWindow(XRCID("txtConversation")), wxTextCtrl);
    ASSERT_NE(conversation, nullptr);
    window->AppendMessage("a" + nul + "b", ChatWindow::Incoming);
    window->AppendMessage("next", ChatWindow::Outgoing);
    const wxString replacement(wxUniChar(0xFFFD));
    const wxArrayString lines = wxSplit(conversation->GetValue(), '\n', '\0');
    ASSERT_EQ(lines.size(), 3u) << conversation->GetValue();
    EXPECT_TRUE(lines[0].EndsWith(" ev" + replacement + "il: a" + replacement + "b")) << lines[0];
    EXPECT_TRUE(lines[1].EndsWith(" me: next")) << lines[1];
    guitest::DestroyNow(window);
}

TEST_F(ChatWindowTest, PaneShowsItsLastLineAfterEachAppend) {
    showWithInputFocus();
    auto atBottom = [this] {
        const int range = m_conversation->GetScrollRange(wxVERTICAL);
        const int thumb = m_conversation->GetScrollThumb(wxVERTICAL);
        return range > thumb && m_conversation->GetScrollPos(wxVERTICAL) + thumb >= range;
    };
    for (int i = 0; i < 200; ++i) {
        m_window->AppendMessage(wxString::Format("line %d", i), ChatWindow::Incoming);
    }
    EXPECT_TRUE(WaitFor(atBottom));

    // Also when the user has scrolled back to the start.
    m_conversation->ShowPosition(0);
    ASSERT_TRUE(WaitFor([this] { return m_conversation->GetScrollPos(wxVERTICAL) == 0; }));
    m_window->AppendMessage("newest", ChatWindow::Incoming);
    EXPECT_TRUE(WaitFor(atBottom)) << "pos " << m_conversation->GetScrollPos(wxVERTICAL)
                                   << " thumb " << m_conversation->GetScrollThumb(wxVERTICAL)
                                   << " range " << m_conversation->GetScrollRange(wxVERTICAL);
}

TEST_F(ChatWindowTest, EnterSendsAndEchoesNotSentWhileDisconnected) {
    showWithInputFocus();
    type("hello");
    press(WXK_RETURN);

    ASSERT_TRUE(WaitFor([this] { return !conversation().empty(); }));
    const wxString text = conversation();
    EXPECT_TRUE(text.EndsWith(" me: hello" + wxString(NotConnected) + "\n")) << text;
    EXPECT_TRUE(m_input->GetValue().empty()) << "input not cleared";
    EXPECT_EQ(wxWindow::FindFocus(), m_input);

    // The marker stands apart from the message in grey.
    const long marker = text.Find(NotConnected);
    EXPECT_EQ(colourAt(marker + 3), Grey);
    EXPECT_EQ(colourAt(text.Find("hello")), Black);
}

TEST_F(ChatWindowTest, ShiftEnterBreaksTheLineAndEnterSendsBothLines) {
    showWithInputFocus();
    type("one");
    press(WXK_RETURN, wxMOD_SHIFT);
    EXPECT_TRUE(WaitFor([this] { return m_input->GetValue() == "one\n"; })) << m_input->GetValue();
    type("two");
    EXPECT_TRUE(conversation().empty());

    press(WXK_RETURN);
    ASSERT_TRUE(WaitFor([this] { return !conversation().empty(); }));
    EXPECT_TRUE(conversation().EndsWith(" me: one\ntwo" + wxString(NotConnected) + "\n"))
        << conversation();
    EXPECT_TRUE(m_input->GetValue().empty());
}

// Enter sends, with or without Ctrl; Shift+Enter belongs to the input field.
TEST_F(ChatWindowTest, WhichEnterKeysSend) {
    struct Case {
        int key;
        int modifiers;
        bool sends;
    };
    const Case cases[] = {{WXK_RETURN, wxMOD_NONE, true},
                          {WXK_RETURN, wxMOD_CONTROL, true},
                          {WXK_RETURN, wxMOD_SHIFT, false}};
    showWithInputFocus();
    for (const Case& c : cases) {
        m_conversation->Clear();
        m_input->Clear();
        type("x");
        press(c.key, c.modifiers);
        if (c.sends) {
            EXPECT_TRUE(WaitFor([this] { return !conversation().empty(); }))
                << "key " << c.key << " modifiers " << c.modifiers;
            EXPECT_TRUE(m_input->GetValue().empty());
        } else {
            guitest::Flush(200ms);
            EXPECT_TRUE(conversation().empty())
                << "key " << c.key << " modifiers " << c.modifiers << " sent";
            EXPECT_TRUE(m_input->GetValue().StartsWith("x"));
        }
    }
}

TEST_F(ChatWindowTest, EmptyInputSendsNothing) {
    showWithInputFocus();
    press(WXK_RETURN);
    wxCommandEvent click(wxEVT_BUTTON, m_send->GetId());
    click.SetEventObject(m_send);
    m_send->ProcessWindowEvent(click);
    guitest::Flush(200ms);
    EXPECT_TRUE(conversation().empty()) << conversation();
    EXPECT_TRUE(m_input->GetValue().empty());
}

TEST_F(ChatWindowTest, SendButtonSendsBlankText) {
    showWithInputFocus();
    type("   ");
    const wxPoint centre =
        m_send->ClientToScreen(wxPoint(m_send->GetSize().x / 2, m_send->GetSize().y / 2));
    m_sim.MouseMove(centre);
    m_sim.MouseClick();
    ASSERT_TRUE(WaitFor([this] { return !conversation().empty(); }));
    EXPECT_TRUE(conversation().EndsWith(" me:    " + wxString(NotConnected) + "\n"))
        << conversation();
    EXPECT_TRUE(m_input->GetValue().empty());
}

// A text the C library's encoding cannot represent is not sent as an empty message: it
// stays in the input and the window says why.
TEST_F(ChatWindowTest, UnconvertibleTextStaysInTheInput) {
    guitest::ScopedLocale locale("C");
    ASSERT_TRUE(locale.ok());
    const wxString text = wxString::FromUTF8("zażółć");
    m_input->SetValue(text);
    wxCommandEvent click(wxEVT_BUTTON, m_send->GetId());
    click.SetEventObject(m_send);
    m_send->ProcessWindowEvent(click);

    EXPECT_EQ(m_input->GetValue(), text);
    const wxString value = conversation();
    EXPECT_FALSE(value.Contains(" me: ")) << value;
    EXPECT_TRUE(value.Contains("cannot be converted to the system's character encoding")) << value;
    EXPECT_EQ(colourAt(value.Find("cannot")), Grey);

    // Plain ASCII in the same locale goes the normal way.
    m_input->SetValue("plain");
    m_send->ProcessWindowEvent(click);
    EXPECT_TRUE(conversation().EndsWith(" me: plain" + wxString(NotConnected) + "\n"));
    EXPECT_TRUE(m_input->GetValue().empty());
}

TEST_F(ChatWindowTest, CloseOnlyHidesAndKeepsEverything) {
    showWithInputFocus();
    m_window->AppendMessage("earlier", ChatWindow::Incoming);
    type("draft");
    m_window->Close();
    ASSERT_TRUE(WaitFor([this] { return !m_window->IsShown(); }));
    guitest::Flush();

    EXPECT_TRUE(conversation().Contains(" alice: earlier"));
    EXPECT_EQ(m_input->GetValue(), "draft");
    ASSERT_TRUE(guitest::ShowAndFocus(m_window));
    EXPECT_TRUE(conversation().Contains(" alice: earlier"));
}

}  // namespace
