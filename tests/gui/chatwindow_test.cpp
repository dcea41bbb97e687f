#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/regex.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/uiaction.h>
#include <wx/xrc/xmlres.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "app.h"
#include "chatwindow.h"
#include "guitest.h"
#include "looplatency.h"
#include "readablecolour.h"

using guitest::WaitFor;
using namespace std::chrono_literals;
using vemba::ChatWindow;

namespace {

const zolt::HostId Peer = 0x0A630002;  // 10.99.0.2

// What a colour of the pane is, told by its hue: whatever the theme, a label keeps its hue
// and is only darkened or lightened until it is legible.
enum class Hue { Green, Red, Grey };

bool HasHue(const wxColour& colour, Hue hue) {
    const int r = colour.Red(), g = colour.Green(), b = colour.Blue();
    switch (hue) {
        case Hue::Green:
            return g > r && g > b;
        case Hue::Red:
            return r > g && r > b;
        case Hue::Grey:
            return r == g && g == b;
    }
    return false;
}

// The engine is not connected in these tests: every send is refused, and says so.
const char* const NotConnected = "Message not sent: not connected.";

// How many times part is in text.
size_t occurrences(const wxString& text, const wxString& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != wxString::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

// One chat window for "alice"; the engine is not connected in these tests.
class ChatWindowTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(wxGetApp().m_client.IsConnected());
        m_window = new ChatWindow(nullptr, "alice", Peer, guitest::AppServices());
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
        ASSERT_TRUE(WaitFor("the input to hold the typed text",
                            [&] { return m_input->GetValue() == expected; }))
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

    wxColour background() const { return m_conversation->GetBackgroundColour(); }

    // A notice's colour: grey, and legible on the pane.
    void expectNote(long position) const {
        const wxColour colour = colourAt(position);
        EXPECT_TRUE(HasHue(colour, Hue::Grey)) << colour.GetAsString();
        EXPECT_GE(vemba::ContrastRatio(colour, background()), vemba::kMinimumTextContrast);
    }

    // Lines of the pane that contain marker, and the counts of the throttle notices.
    struct Tally {
        size_t shown = 0;
        std::vector<size_t> notices;
    };
    static Tally tallyOf(const wxArrayString& lines, const wxString& marker) {
        const wxRegEx notice("\\(([0-9]+) lines? from [^ ]+ not shown: too fast\\)$");
        Tally tally;
        for (const wxString& line : lines) {
            if (line.Contains(marker)) ++tally.shown;
            unsigned long count = 0;
            if (notice.Matches(line) && notice.GetMatch(line, 1).ToULong(&count)) {
                tally.notices.push_back(count);
            }
        }
        return tally;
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
        auto* window = new ChatWindow(nullptr, name, Peer, guitest::AppServices());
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
        Hue hue;
    };
    const Case cases[] = {{"alice", "hello", Hue::Green},
                          {"me", "hi there", Hue::Red},
                          {"unknown", "what", Hue::Grey}};
    const wxColour plain = colourAt(0);
    EXPECT_GE(vemba::ContrastRatio(plain, background()), vemba::kMinimumTextContrast);
    long lineStart = 0;
    for (size_t i = 0; i < 3; ++i) {
        const wxString& line = lines[i];
        const wxString tail = " " + cases[i].label + ": " + cases[i].body;
        ASSERT_TRUE(line.EndsWith(tail)) << line;
        const wxString time = line.Left(line.length() - tail.length());
        EXPECT_FALSE(time.empty());
        EXPECT_FALSE(time.Contains(" ")) << time;

        const long label = lineStart + static_cast<long>(time.length()) + 1;
        const wxColour colour = colourAt(label);
        EXPECT_TRUE(HasHue(colour, cases[i].hue)) << cases[i].label << ": " << colour.GetAsString();
        EXPECT_GE(vemba::ContrastRatio(colour, background()), vemba::kMinimumTextContrast)
            << cases[i].label << ": " << colour.GetAsString();
        EXPECT_EQ(colourAt(label + static_cast<long>(cases[i].label.length()) - 1), colour);
        const long body = label + static_cast<long>(cases[i].label.length()) + 2;
        EXPECT_EQ(colourAt(body), plain) << cases[i].body;
        EXPECT_EQ(colourAt(lineStart), plain) << "time of line " << i;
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

// Text is appended as it came, but for the characters that are no text: line breaks stay
// (a lone CR breaks the line as LF does), tabs stay, other controls and bidirectional
// overrides are shown as visible characters.
TEST_F(ChatWindowTest, TextIsAppendedUnchanged) {
    const std::vector<std::pair<wxString, wxString>> texts = {
        {"two\nlines", "two\nlines"},
        {"  ", "  "},
        {"%s %n %d", "%s %n %d"},
        {wxString::FromUTF8("zażółć"), wxString::FromUTF8("zażółć")},
        {wxString(5000, 'x'), wxString(5000, 'x')},
        {"\t\x01\x7f\r", wxString::FromUTF8("\t\u2401\u2421\n")},
        {wxString::FromUTF8("abc\u202Edef\r\n"), wxString::FromUTF8("abc\uFFFDdef\n")}};
    for (const auto& text : texts) {
        m_conversation->Clear();
        m_window->AppendMessage(text.first, ChatWindow::Incoming);
        const wxString value = conversation();
        EXPECT_TRUE(value.EndsWith(" alice: " + text.second + "\n")) << value.Left(80);
    }
}

// A NUL character, which a peer's message may carry, would make the native control drop
// the rest of the line; it is shown as its picture (U+2400) and the line stays whole.
TEST_F(ChatWindowTest, NulCharactersDoNotBreakTheLine) {
    const wxString nul(wxUniChar(0));
    auto* window = new ChatWindow(nullptr, "ev" + nul + "il", Peer, guitest::AppServices());
    auto* conversation = wxDynamicCast(window->FindWindow(XRCID("txtConversation")), wxTextCtrl);
    ASSERT_NE(conversation, nullptr);
    window->AppendMessage("a" + nul + "b", ChatWindow::Incoming);
    window->AppendMessage("next", ChatWindow::Outgoing);
    const wxString replacement(wxUniChar(0x2400));
    const wxArrayString lines = wxSplit(conversation->GetValue(), '\n', '\0');
    ASSERT_EQ(lines.size(), 3u) << conversation->GetValue();
    EXPECT_TRUE(lines[0].EndsWith(" ev" + replacement + "il: a" + replacement + "b")) << lines[0];
    EXPECT_TRUE(lines[1].EndsWith(" me: next")) << lines[1];
    guitest::DestroyNow(window);
}

// The view follows new lines while the reader is at the end; a reader who scrolled back
// stays where he is, whether lines come one by one or in a burst.
TEST_F(ChatWindowTest, PaneFollowsTheEndOnlyWhileTheReaderIsThere) {
    showWithInputFocus();
    auto atBottom = [this] {
        const int range = m_conversation->GetScrollRange(wxVERTICAL);
        const int thumb = m_conversation->GetScrollThumb(wxVERTICAL);
        return range > thumb && m_conversation->GetScrollPos(wxVERTICAL) + thumb >= range;
    };
    // Settled: the text is in and the control has laid it out, so that the scroll range
    // is not one that lags behind the text.
    auto settledWith = [this](const wxString& text) {
        const testing::AssertionResult written =
            WaitFor("the pane to show \"" + text.ToStdString() + "\"",
                    [&] { return conversation().Contains(text); });
        guitest::Flush(300ms);
        return written;
    };
    auto position = [this] {
        return wxString::Format(
            "pos %d thumb %d range %d", m_conversation->GetScrollPos(wxVERTICAL),
            m_conversation->GetScrollThumb(wxVERTICAL), m_conversation->GetScrollRange(wxVERTICAL));
    };
    for (int i = 0; i < 200; ++i) {
        m_window->AppendMessage(wxString::Format("line %d", i), ChatWindow::Outgoing);
    }
    ASSERT_TRUE(settledWith("line 199"));
    EXPECT_TRUE(WaitFor("the view to be at the bottom", atBottom)) << position();

    m_conversation->ShowPosition(0);
    ASSERT_TRUE(WaitFor("the view to be at the top",
                        [this] { return m_conversation->GetScrollPos(wxVERTICAL) == 0; }));
    m_window->AppendMessage("one more", ChatWindow::Incoming);
    ASSERT_TRUE(settledWith(" alice: one more"));
    for (int i = 0; i < 300; ++i) {
        m_window->AppendMessage(wxString::Format("burst %d", i), ChatWindow::Outgoing);
    }
    ASSERT_TRUE(settledWith("burst 299"));
    EXPECT_EQ(m_conversation->GetScrollPos(wxVERTICAL), 0) << position();

    // Back at the end, the view follows again.
    m_conversation->ShowPosition(m_conversation->GetLastPosition());
    ASSERT_TRUE(WaitFor("the view to be at the bottom", atBottom)) << position();
    m_window->AppendMessage("newest", ChatWindow::Incoming);
    for (int i = 0; i < 300; ++i) {
        m_window->AppendMessage(wxString::Format("after %d", i), ChatWindow::Outgoing);
    }
    ASSERT_TRUE(settledWith("after 299"));
    EXPECT_TRUE(WaitFor("the view to be at the bottom", atBottom)) << position();
}

// A window that has been quiet for a while writes a line at once, even right after a
// burst; during a burst, a line waits for the next flush only.
TEST_F(ChatWindowTest, QuietWindowShowsALineAtOnce) {
    for (int i = 0; i < 300; ++i) {
        m_window->AppendMessage(wxString::Format("burst %d", i), ChatWindow::Outgoing);
    }
    const auto sent = std::chrono::steady_clock::now();
    m_window->AppendMessage("during the burst", ChatWindow::Outgoing);
    ASSERT_TRUE(WaitFor("the line sent during the burst to be shown",
                        [this] { return conversation().Contains(" me: during the burst"); }));
    const auto shownAfter = std::chrono::steady_clock::now() - sent;
    std::printf("[   INFO   ] a line during a burst shown after %.1f ms\n",
                std::chrono::duration<double, std::milli>(shownAfter).count());
    EXPECT_LT(shownAfter, 1s);

    guitest::Flush(std::chrono::milliseconds(4 * ChatWindow::FlushMs));
    m_window->AppendMessage("quiet line", ChatWindow::Incoming);
    EXPECT_TRUE(conversation().EndsWith(" alice: quiet line\n")) << conversation().Right(80);
}

// 20,000 lines handed over at once, from the peer or the user: the event loop answers
// soon after, and the pane holds at most MaxLines of them plus the notice of those from
// the peer that were not shown.
TEST_F(ChatWindowTest, FloodLeavesTheLoopAnsweringAndThePaneBounded) {
    const int count = 20000;
    for (const ChatWindow::MessageType type : {ChatWindow::Incoming, ChatWindow::Outgoing}) {
        SCOPED_TRACE(type == ChatWindow::Incoming ? "incoming" : "outgoing");
        auto* window = new ChatWindow(nullptr, "alice", Peer, guitest::AppServices());
        auto* pane = wxDynamicCast(window->FindWindow(XRCID("txtConversation")), wxTextCtrl);
        ASSERT_TRUE(guitest::ShowAndFocus(window));

        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < count; ++i) {
            window->AppendMessage(wxString::Format("flood %d", i), type);
        }
        const auto handedOver = std::chrono::steady_clock::now() - start;
        const std::chrono::milliseconds answer = guitest::TimeToAnswer();
        std::printf("[   INFO   ] %d lines handed over in %.1f ms; loop answered %lld ms later\n",
                    count, std::chrono::duration<double, std::milli>(handedOver).count(),
                    static_cast<long long>(answer.count()));
        EXPECT_LT(answer, 1s);

        const wxString last = type == ChatWindow::Incoming ? "not shown: too fast)" : "flood 19999";
        ASSERT_TRUE(WaitFor("the last line of the flood to be shown",
                            [&] { return pane->GetValue().Contains(last); }));
        guitest::Flush(300ms);
        const wxArrayString lines = wxSplit(pane->GetValue().BeforeLast('\n'), '\n', '\0');
        EXPECT_LE(lines.size(), ChatWindow::MaxLines + 1);
        if (type == ChatWindow::Incoming) {
            const Tally tally = tallyOf(lines, " alice: flood ");
            ASSERT_EQ(tally.notices.size(), 1u);
            EXPECT_EQ(tally.shown + tally.notices[0], static_cast<size_t>(count));
            EXPECT_GE(tally.shown, static_cast<size_t>(ChatWindow::BurstLines));
            EXPECT_TRUE(lines[0].EndsWith(" alice: flood 0")) << lines[0];
        } else {
            // The newest lines, in order; the oldest left in chunks.
            EXPECT_GE(lines.size(), ChatWindow::MaxLines - ChatWindow::TrimLines);
            const int first = count - static_cast<int>(lines.size());
            for (size_t i = 0; i < lines.size(); ++i) {
                const wxString tail =
                    wxString::Format(" me: flood %d", first + static_cast<int>(i));
                ASSERT_TRUE(lines[i].EndsWith(tail)) << lines[i] << " expected " << tail;
            }
        }
        guitest::DestroyNow(window);
    }
}

// A peer's lines beyond its allowance are counted, not shown, and reported in one grey
// line with the peer's current name; the user's own lines are never held back.
TEST_F(ChatWindowTest, PeerFloodIsCountedInOneGreyNotice) {
    const int flood = 1000;
    const int own = 300;
    for (int i = 0; i < flood; ++i) {
        m_window->AppendMessage(wxString::Format("spam %d", i), ChatWindow::Incoming);
    }
    m_window->SetPeerName("bob");
    for (int i = 0; i < own; ++i) {
        m_window->AppendMessage(wxString::Format("mine %d", i), ChatWindow::Outgoing);
    }
    ASSERT_TRUE(WaitFor("the throttle notice to be shown",
                        [this] { return conversation().Contains("not shown: too fast)"); }));
    guitest::Flush(300ms);

    const wxString text = conversation();
    const wxArrayString lines = wxSplit(text.BeforeLast('\n'), '\n', '\0');
    const Tally tally = tallyOf(lines, " alice: spam ");
    ASSERT_EQ(tally.notices.size(), 1u) << text.Right(200);
    EXPECT_EQ(tally.shown + tally.notices[0], static_cast<size_t>(flood));
    EXPECT_LT(tally.shown, static_cast<size_t>(flood / 2));
    EXPECT_EQ(tallyOf(lines, " me: mine ").shown, static_cast<size_t>(own));
    const wxString notice = vemba::ChatSession::ThrottleNotice(tally.notices[0], "bob");
    EXPECT_TRUE(text.Contains(" " + notice + "\n")) << notice;
    expectNote(text.Find(notice));
    expectNote(text.Find(notice) + static_cast<long>(notice.length()) - 1);
}

// A flood that lasts is reported once a second while it lasts and once when it is over;
// between floods of the peer, the user can type.
TEST_F(ChatWindowTest, LastingFloodIsReportedOnceASecondAndInputStaysLive) {
    showWithInputFocus();
    size_t offered = 0;
    wxTimer source;
    source.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        for (int i = 0; i < 100; ++i) {
            m_window->AppendMessage("spam", ChatWindow::Incoming);
        }
        offered += 100;
    });
    const auto start = std::chrono::steady_clock::now();
    source.Start(10);
    std::chrono::steady_clock::duration slowestKey{};
    for (const char* key : {"a", "b", "c", "d", "e"}) {
        const wxString expected = m_input->GetValue() + key;
        const auto typed = std::chrono::steady_clock::now();
        m_sim.Text(key);
        ASSERT_TRUE(WaitFor("the input to hold the typed text",
                            [&] { return m_input->GetValue() == expected; }));
        slowestKey = std::max(slowestKey, std::chrono::steady_clock::now() - typed);
        guitest::Flush(400ms);
    }
    source.Stop();
    const double lasted =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("[   INFO   ] %zu lines in %.2f s; slowest key took %.1f ms to reach the input\n",
                offered, lasted, std::chrono::duration<double, std::milli>(slowestKey).count());
    EXPECT_LT(slowestKey, 1s);

    Tally tally;
    ASSERT_TRUE(WaitFor("every line to be shown or counted",
                        [&] {
                            const wxArrayString lines =
                                wxSplit(conversation().BeforeLast('\n'), '\n', '\0');
                            tally = tallyOf(lines, " alice: spam");
                            size_t hidden = 0;
                            for (size_t n : tally.notices) hidden += n;
                            return tally.shown + hidden == offered;
                        }))
        << "shown " << tally.shown << " of " << offered;
    EXPECT_GE(tally.notices.size(), 2u);
    EXPECT_LE(tally.notices.size(), static_cast<size_t>(lasted) + 2);
    EXPECT_LT(tally.shown, offered / 4);
}
// Enter sends; a line that cannot go stays in the input, and the pane says why in grey.
TEST_F(ChatWindowTest, EnterSendsAndARefusedLineStaysInTheInput) {
    showWithInputFocus();
    type("hello");
    press(WXK_RETURN);

    ASSERT_TRUE(WaitFor("the reason to be shown", [this] { return !conversation().empty(); }));
    const wxString text = conversation();
    EXPECT_TRUE(text.EndsWith(wxString(NotConnected) + "\n")) << text;
    EXPECT_FALSE(text.Contains(" me: ")) << text;
    EXPECT_EQ(m_input->GetValue(), "hello");
    EXPECT_EQ(wxWindow::FindFocus(), m_input);
    expectNote(text.Find(NotConnected));
}

TEST_F(ChatWindowTest, ShiftEnterBreaksTheLineAndEnterSendsBothLines) {
    showWithInputFocus();
    type("one");
    press(WXK_RETURN, wxMOD_SHIFT);
    EXPECT_TRUE(WaitFor("the input to break the line", [this] {
        return m_input->GetValue() == "one\n";
    })) << m_input->GetValue();
    type("two");
    EXPECT_TRUE(conversation().empty());

    press(WXK_RETURN);
    ASSERT_TRUE(WaitFor("the send to be tried", [this] { return !conversation().empty(); }));
    EXPECT_TRUE(conversation().EndsWith(wxString(NotConnected) + "\n")) << conversation();
    EXPECT_EQ(m_input->GetValue(), "one\ntwo");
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
            EXPECT_TRUE(WaitFor("the send to be tried", [this] { return !conversation().empty(); }))
                << "key " << c.key << " modifiers " << c.modifiers;
            EXPECT_EQ(m_input->GetValue(), "x");
        } else {
            // Then a key that does send: had this one sent too, its reason would show twice.
            EXPECT_TRUE(m_input->GetValue().StartsWith("x"));
            press(WXK_RETURN);
            EXPECT_TRUE(
                WaitFor("the send to be tried", [this] { return !conversation().empty(); }));
            EXPECT_EQ(occurrences(conversation(), NotConnected), 1u)
                << "key " << c.key << " modifiers " << c.modifiers << " sent";
        }
    }
}

TEST_F(ChatWindowTest, EmptyInputSendsNothing) {
    showWithInputFocus();
    press(WXK_RETURN);
    wxCommandEvent click(wxEVT_BUTTON, m_send->GetId());
    click.SetEventObject(m_send);
    m_send->ProcessWindowEvent(click);
    EXPECT_TRUE(m_input->GetValue().empty());
    // Then a line that does go: had the empty input been sent, its reason would show twice.
    type("y");
    press(WXK_RETURN);
    ASSERT_TRUE(WaitFor("the send to be tried", [this] { return !conversation().empty(); }));
    EXPECT_EQ(occurrences(conversation(), NotConnected), 1u) << conversation();
}

TEST_F(ChatWindowTest, SendButtonSendsBlankText) {
    showWithInputFocus();
    type("   ");
    const wxPoint centre =
        m_send->ClientToScreen(wxPoint(m_send->GetSize().x / 2, m_send->GetSize().y / 2));
    m_sim.MouseMove(centre);
    m_sim.MouseClick();
    ASSERT_TRUE(WaitFor("the send to be tried", [this] { return !conversation().empty(); }));
    EXPECT_TRUE(conversation().EndsWith(wxString(NotConnected) + "\n")) << conversation();
    EXPECT_EQ(m_input->GetValue(), "   ");
}

// Texts travel as UTF-8 whatever the C library's locale: none is refused for its
// characters (only for the missing connection).
TEST_F(ChatWindowTest, EveryTextIsSentWhateverTheLocale) {
    guitest::ScopedLocale locale("C");
    ASSERT_TRUE(locale.ok());
    wxCommandEvent click(wxEVT_BUTTON, m_send->GetId());
    click.SetEventObject(m_send);
    for (const wxString& text :
         {wxString::FromUTF8("zażółć \xF0\x9D\x84\x9E"), wxString("plain")}) {
        m_conversation->Clear();
        m_input->SetValue(text);
        m_send->ProcessWindowEvent(click);
        EXPECT_TRUE(conversation().EndsWith(wxString(NotConnected) + "\n")) << conversation();
        EXPECT_EQ(m_input->GetValue(), text);
    }
}

TEST_F(ChatWindowTest, CloseOnlyHidesAndKeepsEverything) {
    showWithInputFocus();
    m_window->AppendMessage("earlier", ChatWindow::Incoming);
    type("draft");
    m_window->Close();
    ASSERT_TRUE(WaitFor("the window to be hidden", [this] { return !m_window->IsShown(); }));
    guitest::Flush();

    EXPECT_TRUE(conversation().Contains(" alice: earlier"));
    EXPECT_EQ(m_input->GetValue(), "draft");
    ASSERT_TRUE(guitest::ShowAndFocus(m_window));
    EXPECT_TRUE(conversation().Contains(" alice: earlier"));
}

}  // namespace
