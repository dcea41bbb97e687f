// Names, descriptions and lines come from peers, and a peer chooses every byte: whatever they
// hold reaches no toolkit call that reads it as anything but text, and every place shows it
// on the lines it was meant for.
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/frame.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/textdlg.h>
#include <wx/xrc/xmlres.h>

#include <string>
#include <vector>

#include "chatwindow.h"
#include "contactlist.h"
#include "frametest.h"
#include "frametitle.h"
#include "guitest.h"
#include "hostiletexts.h"
#include "ownstatusline.h"
#include "showntext.h"
#include "textconv.h"

namespace {

using namespace frametest;
using vemba::ShownLine;
using vemba::ShownLines;

// A character a label, a title or a row must not get as it is.
bool Unsafe(wxUint32 c, bool lineBreaksAllowed) {
    if (c == '\n' || c == '\t') return !lineBreaksAllowed;
    return c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0) || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069) || c == 0x2028 || c == 0x2029;
}

// lineBreaksAllowed: the transcript, which keeps line breaks and tabs.
testing::AssertionResult ShowsSafely(const wxString& text, bool lineBreaksAllowed = false) {
    for (size_t i = 0; i < text.length(); ++i) {
        const wxUint32 c = text[i].GetValue();
        if (Unsafe(c, lineBreaksAllowed)) {
            return testing::AssertionFailure() << "U+" << std::hex << c << " at " << std::dec << i
                                               << " of \"" << text.utf8_str() << "\"";
        }
    }
    return testing::AssertionSuccess();
}

wxString U(wxUint32 c) {
    return wxString(wxUniChar(c));
}

// Each kind of character that must not reach the toolkit, and what is shown in its place.
TEST(ShownText, EveryControlAndReorderingCharacterIsShownAsAVisibleOne) {
    struct Case {
        const char* what;
        wxString text;
        wxString line;   // ShownLine
        wxString lines;  // ShownLines
    };
    const std::vector<Case> cases = {
        {"plain text stays", wxString::FromUTF8("zażółć & co"), wxString::FromUTF8("zażółć & co"),
         wxString::FromUTF8("zażółć & co")},
        {"NUL, tab, escape", wxString("a") + U(0) + "\t\x1b",
         "a" + U(0x2400) + U(0x2409) + U(0x241B), "a" + U(0x2400) + "\t" + U(0x241B)},
        {"line breaks", "a\nb\r\nc\rd",
         "a" + U(0x240A) + "b" + U(0x240D) + U(0x240A) + "c" + U(0x240D) + "d", "a\nb\nc\nd"},
        {"DEL and C1", "x" + U(0x7F) + U(0x85) + U(0x9B), "x" + U(0x2421) + U(0xFFFD) + U(0xFFFD),
         "x" + U(0x2421) + U(0xFFFD) + U(0xFFFD)},
        {"bidirectional controls", U(0x202E) + "gpj" + U(0x2066) + U(0x202A),
         U(0xFFFD) + "gpj" + U(0xFFFD) + U(0xFFFD), U(0xFFFD) + "gpj" + U(0xFFFD) + U(0xFFFD)},
        {"line and paragraph separators", "a" + U(0x2028) + "b" + U(0x2029),
         "a" + U(0xFFFD) + "b" + U(0xFFFD), "a" + U(0xFFFD) + "b" + U(0xFFFD)},
        {"joiners and marks stay", wxString::FromUTF8("👩\u200D💻 \u200F"),
         wxString::FromUTF8("👩\u200D💻 \u200F"), wxString::FromUTF8("👩\u200D💻 \u200F")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ShownLine(c.text), c.line);
        EXPECT_EQ(ShownLines(c.text), c.lines);
    }
    EXPECT_EQ(vemba::ShownLabel("a&&b&\n"), "a&&&&b&&" + U(0x240A));
}

// Every name built from the hostile pieces shows safely wherever it is shown.
TEST(ShownText, HostileNamesShowSafely) {
    for (const std::string& bytes : hostile::SampleTexts(200, 7)) {
        const wxString text = vemba::FromEngineText(bytes);
        EXPECT_TRUE(ShowsSafely(ShownLine(text)));
        EXPECT_TRUE(ShowsSafely(ShownLines(text), true));
        EXPECT_TRUE(ShowsSafely(vemba::FrameTitle::Compose(text, 3)));
    }
}

// The one announcement that froze the window: a known peer whose chat is open renames itself
// to 26 bytes of broken UTF-8 with "&", a newline and control characters. The list draws it,
// the titles and the tooltip show it on one line, and no check of the toolkit fails (the test
// program fails the test on any).
TEST_F(FrameTest, ARenameToHostileBytesWhileTheChatIsOpenIsShownSafely) {
    client().HandleHostConnect(kBob, "bob");
    deliver();
    vemba::ChatWindow* window = m_list->GetChatWindow(m_list->Find(kBob));
    ASSERT_TRUE(guitest::ShowAndFocus(window));

    client().HandleHostConnect(kBob, hostile::FrozenChatName());
    client().HandleMessage(kBob, zolt::Message("still here"));
    deliver();
    m_list->Refresh();
    m_list->Update();
    guitest::Flush(50ms);

    EXPECT_TRUE(ShowsSafely(window->GetTitle()));
    EXPECT_TRUE(window->GetTitle().Contains("&")) << "the name is shown, not cut at the &";
    for (const wxString& part : wxSplit(vemba::ContactList::TooltipFor(row(kBob)), '\n', '\0')) {
        EXPECT_TRUE(ShowsSafely(part));
    }
    EXPECT_TRUE(conversation(window).Contains(": still here\n")) << conversation(window);
}

// The table of hostile names through every place of the main window and a chat window.
TEST_F(FrameTest, HostileNamesAndDescriptionsShowSafelyEverywhere) {
    client().HandleHostConnect(kBob, "bob");
    deliver();
    vemba::ChatWindow* window = m_list->GetChatWindow(m_list->Find(kBob));
    window->Show();
    for (const std::string& bytes : hostile::SampleTexts(60, 11)) {
        client().HandleHostConnect(kBob, bytes.substr(0, 32));
        client().HandleStatus(kBob, zolt::Status(zolt::Status::Away, bytes));
        client().HandleMessage(kBob, zolt::Message(bytes));
        deliver();
        m_list->Update();
        const vemba::ContactListItem& bob = row(kBob);
        // The tooltip has its three parts on three lines.
        const wxString tooltip = vemba::ContactList::TooltipFor(bob);
        const wxArrayString parts = wxSplit(tooltip, '\n', '\0');
        EXPECT_EQ(parts.size(), 3u) << tooltip.utf8_str();
        for (const wxString& part : parts) EXPECT_TRUE(ShowsSafely(part));
        EXPECT_TRUE(ShowsSafely(window->GetTitle()));
        EXPECT_TRUE(ShowsSafely(m_frame->GetTitle()));
    }
    // Every line in the transcript starts with its time: no peer text made a line of its own
    // except by the line breaks it holds.
    EXPECT_TRUE(ShowsSafely(conversation(window), true));
}

// Reads the text a prompt shows above its input, as the user sees it, and cancels it.
class ReadPrompt : public wxExpectModalBase<wxTextEntryDialog, ReadPrompt> {
public:
    explicit ReadPrompt(wxString* shown) : m_shown(shown) {}

protected:
    int OnInvoked(wxTextEntryDialog* dialog) const override {
        for (wxWindow* child : dialog->GetChildren()) {
            if (auto* text = wxDynamicCast(child, wxStaticText)) *m_shown += text->GetLabelText();
        }
        return wxID_CANCEL;
    }

private:
    wxString* m_shown;
};

// The prompt of a line to several names the peers in a label, which reads "&" as a mnemonic.
TEST_F(FrameTest, TheMessageToSeveralPromptShowsNicksAsTheyAre) {
    client().HandleHostConnect(kAlice, "tea & cake");
    client().HandleHostConnect(kBob, "b\tob&");
    deliver();
    m_list->Select(m_list->RowOf(m_list->Find(kAlice)));
    m_list->Select(m_list->RowOf(m_list->Find(kBob)));
    wxString shown;
    wxTEST_DIALOG(m_frame->ProcessCommand(XRCID("mitMessageSeveral")), ReadPrompt(&shown));
    EXPECT_EQ(shown, wxString::FromUTF8("Message to tea & cake, b\u2409ob&:"));
}

// The own status line shows the own description, which the settings file and the command line
// can hold as well as a peer's; "&" in it is a character, not a mnemonic.
TEST(OwnStatusLineText, HostileDescriptionsShowOnOneLineWithTheirAmpersands) {
    auto* frame = new wxFrame(nullptr, wxID_ANY, "own status");
    auto* icon = new wxStaticBitmap(frame, wxID_ANY, wxNullBitmap);
    auto* button = new wxButton(frame, wxID_ANY, "x", wxDefaultPosition, wxSize(600, -1));
    frame->Show();
    vemba::OwnStatusLine line(*icon, *button);
    for (const std::string& bytes : hostile::SampleTexts(60, 5)) {
        line.Show(zolt::Status(zolt::Status::Busy, bytes), true);
        EXPECT_TRUE(ShowsSafely(line.Text()));
        EXPECT_TRUE(ShowsSafely(button->GetLabelText()));
    }
    line.Show(zolt::Status(zolt::Status::Away, "tea & cake"), true);
    EXPECT_EQ(button->GetLabelText(), "Away: tea & cake");
    guitest::DestroyNow(frame);
}

}  // namespace
