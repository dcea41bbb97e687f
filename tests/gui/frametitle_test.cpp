// The main window's title: the own nick, the count of lines not read yet, and the
// program's name, composed in one place whichever of them changes.
#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/xrc/xmlres.h>

#include <chrono>
#include <string>

#include "app.h"
#include "chatwindow.h"
#include "contactlist.h"
#include "frame.h"
#include "frametitle.h"
#include "guitest.h"

namespace {

using namespace std::chrono_literals;

const zolt::HostId kBob = 0x0A630003;  // 10.99.0.3

wxString EmDash() {
    return wxString::FromUTF8("\xE2\x80\x94");
}

TEST(FrameTitleCompose, NamesTheNickAndCountsUnreadLines) {
    struct Case {
        const char* nick;  // UTF-8
        size_t unread;
        const char* expected;  // UTF-8
    };
    for (const Case& c : {Case{"", 0, "dravik"}, Case{"", 4, "(4) dravik"},
                          Case{"alice", 0, "alice \xE2\x80\x94 dravik"},
                          Case{"alice", 12, "(12) alice \xE2\x80\x94 dravik"},
                          Case{"\xC5\xBC"
                               "aba",
                               1,
                               "(1) \xC5\xBC"
                               "aba \xE2\x80\x94 dravik"}}) {
        EXPECT_EQ(vemba::FrameTitle::Compose(wxString::FromUTF8(c.nick), c.unread),
                  wxString::FromUTF8(c.expected))
            << c.nick << " " << c.unread;
    }
}

// Either part may change first; neither overwrites the other.
TEST(FrameTitleWindow, KeepsTheNickAndTheCountTogether) {
    auto* frame = new wxFrame(nullptr, wxID_ANY, "resource title");
    {
        vemba::FrameTitle title(*frame);
        EXPECT_EQ(frame->GetTitle(), "dravik");
        title.SetUnread(3);
        EXPECT_EQ(frame->GetTitle(), "(3) dravik");
        title.SetNick("bob");
        EXPECT_EQ(frame->GetTitle(), "(3) bob " + EmDash() + " dravik");
        title.SetUnread(0);
        EXPECT_EQ(frame->GetTitle(), "bob " + EmDash() + " dravik");
        title.SetNick("");
        EXPECT_EQ(frame->GetTitle(), "dravik");
    }
    guitest::DestroyNow(frame);
}

class FrameTitleTest : public testing::Test {
protected:
    void SetUp() override {
        m_previousName = client().GetName();
        m_frame = new vemba::Frame(nullptr, guitest::AppServices());
        m_frame->Show(true);
        m_list = dynamic_cast<vemba::ContactList*>(m_frame->FindWindow(XRCID("cstContactList")));
        ASSERT_NE(m_list, nullptr);
    }
    void TearDown() override {
        guitest::DestroyNow(m_frame);
        client().SetName(m_previousName);
    }

    vemba::ZoltClient& client() { return wxGetApp().m_client; }
    void deliver() { guitest::Flush(30ms); }

    std::string m_previousName;
    vemba::Frame* m_frame = nullptr;
    vemba::ContactList* m_list = nullptr;
};

// Before the settings are read the frame does not know the nick; once told, the title
// names it, with the unread count in front while there is one.
TEST_F(FrameTitleTest, TheTitleNamesTheOwnNickAndTheUnreadLines) {
    EXPECT_EQ(m_frame->GetTitle(), "dravik");
    client().SetName("alice");
    m_frame->ShowOwnNick();
    EXPECT_EQ(m_frame->GetTitle(), "alice " + EmDash() + " dravik");

    client().HandleHostConnect(kBob, "bob");
    client().HandleMessage(kBob, zolt::Message("one"));
    client().HandleMessage(kBob, zolt::Message("two"));
    deliver();
    EXPECT_EQ(m_frame->GetTitle(), "(2) alice " + EmDash() + " dravik");

    // A nick changed meanwhile keeps the count.
    client().SetName("alicia");
    m_frame->ShowOwnNick();
    EXPECT_EQ(m_frame->GetTitle(), "(2) alicia " + EmDash() + " dravik");

    vemba::ChatWindow* window =
        vemba::ContactList::WindowOf(m_list->m_items.at(m_list->Find(kBob)));
    ASSERT_NE(window, nullptr);
    window->Present();
    ASSERT_TRUE(guitest::WaitFor("the count to leave the title", [&] {
        return m_frame->GetTitle() == "alicia " + EmDash() + " dravik";
    }));
}

// The engine's bytes are UTF-8 whatever the locale; a nick cut inside its last character by
// the name field shows its whole characters.
TEST_F(FrameTitleTest, TheNickIsReadAsUtf8) {
    guitest::ScopedLocale locale("C");
    ASSERT_TRUE(locale.ok());
    client().SetName(
        "\xC5\xBC"
        "aba\xC5");
    m_frame->ShowOwnNick();
    EXPECT_EQ(m_frame->GetTitle(), wxString::FromUTF8("\xC5\xBC"
                                                      "aba ") +
                                       EmDash() + " dravik");
}

}  // namespace
