/*
 * Checks the contact list control as the main window's resource builds it. Each fixture test loads
 * the "VembaFrame" frame, finds the list by its resource id, hands it the application services,
 * sizes and shows the frame, and destroys it afterwards. Tests drive the list through Insert,
 * Remove, Find, SetFilter and GetChatWindow, or by editing m_items and calling RefreshAll. They
 * then check rows through GetItemRect and pixels through screenshots measured with ink bounds,
 * against fixed layout numbers. The last two tests build a ContactList from an inline resource and
 * create its handler by class name.
 */
#include <gtest/gtest.h>
#include <wx/dcclient.h>
#include <wx/frame.h>
#include <wx/sstream.h>
#include <wx/xml/xml.h>
#include <wx/xrc/xmlres.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

#include "chatwindow.h"
#include "contactlist.h"
#include "contactlistxmlhandler.h"
#include "guitest.h"
#include "readablecolour.h"

using guitest::WaitFor;
using namespace std::chrono_literals;
using vemba::ChatWindow;
using vemba::ContactList;
using vemba::ContactListItem;
using zolt::Status;

namespace {

const zolt::HostId HostA = 0xC0A8010A;  // 192.168.1.10
const zolt::HostId HostB = 0x0A630002;  // 10.99.0.2
const zolt::HostId HostC = 0x0A630003;  // 10.99.0.3

// Sets only the four fields the tests need; the defaults give an Available row with no
// description, which is the case expected to be 20 px tall.
ContactListItem makeItem(zolt::HostId host, const wxString& name,
                         Status::Type type = Status::Available,
                         const wxString& description = wxEmptyString) {
    ContactListItem item;
    item.Host = host;
    item.Name = name;
    item.StatusType = type;
    item.Description = description;
    return item;
}

// Measures the height of "H" in a normal font of the given size on the window's DC, so height
// expectations follow the platform's font metrics rather than fixed pixels; 8 points is used for
// the empty-list message and 7 for descriptions.
int textHeight(wxWindow* window, int points) {
    const wxFont font(points, wxFONTFAMILY_DEFAULT, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL);
    wxClientDC dc(window);
    int height = 0;
    dc.GetTextExtent("H", nullptr, &height, nullptr, nullptr, &font);
    return height;
}

// The main window's resource loaded into a plain frame: the list is the bundle's own
// "cstContactList", built by the registered handler.
class ContactListTest : public testing::Test {
protected:
    // An ASSERT failing here stops the test body from running, so every test may use m_list
    // without a null check; the 320 by 360 size fixes the area the pixel tests measure against.
    void SetUp() override {
        m_frame = new wxFrame;
        ASSERT_TRUE(wxXmlResource::Get()->LoadFrame(m_frame, nullptr, "VembaFrame"));
        // The cast yields null both when no window has the id and when the window found is not a
        // ContactList; the assertion below catches either.
        m_list = dynamic_cast<ContactList*>(m_frame->FindWindow(XRCID("cstContactList")));
        ASSERT_NE(m_list, nullptr);
        m_list->SetServices(guitest::AppServices());
        m_frame->SetSize(320, 360);
        ASSERT_TRUE(guitest::ShowAndFocus(m_frame));
        guitest::Flush();
    }

    // Tests that destroy the frame themselves set m_frame to nullptr before this runs.
    void TearDown() override { guitest::DestroyNow(m_frame); }

    // The client area once the list has repainted.
    wxImage screenshot() {
        // Refresh marks the list dirty and Update paints it at once; the 150 ms flush lets pending
        // events settle, so the grab shows the current items.
        m_list->Refresh();
        m_list->Update();
        guitest::Flush(150ms);
        return guitest::GrabClient(m_list);
    }

    wxFrame* m_frame = nullptr;
    ContactList* m_list = nullptr;
};

// A list built from the resource starts with no items, and with no border, because the resource
// gives it no border style.
TEST_F(ContactListTest, StartsEmptyAndBorderless) {
    EXPECT_EQ(m_list->GetItemCount(), 0u);
    EXPECT_TRUE(m_list->m_items.empty());
    EXPECT_EQ(m_list->GetBorder(), wxBORDER_NONE);
}

TEST_F(ContactListTest, EmptyListPaintsCentredTwoLineMessage) {
    const wxImage empty = screenshot();
    ASSERT_TRUE(empty.IsOk());
    const int w = empty.GetWidth();
    const int h = empty.GetHeight();
    const int lineHeight = textHeight(m_list, 8);

    const wxRect ink = guitest::InkBounds(empty, wxRect(0, 0, w, h));
    ASSERT_FALSE(ink.IsEmpty()) << "nothing drawn in the empty list";
    // Centred horizontally; the first line ends and the second starts at the middle.
    EXPECT_NEAR(ink.GetLeft(), w - 1 - ink.GetRight(), 2);
    EXPECT_GE(ink.GetTop(), h / 2 - lineHeight);
    EXPECT_LE(ink.GetBottom(), h / 2 + lineHeight);
    EXPECT_FALSE(guitest::InkBounds(empty, wxRect(0, 0, w, h / 2)).IsEmpty());
    EXPECT_FALSE(guitest::InkBounds(empty, wxRect(0, h / 2, w, h - h / 2)).IsEmpty());

    // Once a row exists, the message must no longer be drawn: the single 20 px row leaves nothing
    // to draw from y = 30 down, while the top 20 px must hold ink.
    m_list->Insert(makeItem(HostA, "alice"));
    const wxImage rows = screenshot();
    EXPECT_TRUE(guitest::InkBounds(rows, wxRect(0, 30, w, h - 30)).IsEmpty())
        << "the empty-list message is still drawn below the only row";
    EXPECT_FALSE(guitest::InkBounds(rows, wxRect(0, 0, w, 20)).IsEmpty());
}

// A row is 20 px without a description and one 7-point line plus 22 px with one; for example, a 9
// px line gives a 31 px row.
TEST_F(ContactListTest, RowHeightFollowsDescription) {
    const int descHeight = textHeight(m_list, 7);
    m_list->Insert(makeItem(HostA, "alice"));
    m_list->Insert(makeItem(HostB, "bob", Status::Away, "out for lunch"));
    guitest::Flush();

    EXPECT_EQ(m_list->GetItemRect(0).height, 20);
    EXPECT_EQ(m_list->GetItemRect(1).height, descHeight + 22);

    // Changed in place, as the main window does.
    m_list->m_items[0].Description = "busy busy";
    m_list->RefreshAll();
    guitest::Flush();
    EXPECT_EQ(m_list->GetItemRect(0).height, descHeight + 22);
    EXPECT_EQ(m_list->GetItemRect(1).y, m_list->GetItemRect(0).GetBottom() + 1);

    m_list->m_items[0].Description.clear();
    m_list->RefreshAll();
    guitest::Flush();
    EXPECT_EQ(m_list->GetItemRect(0).height, 20);
}

// Insert appends and returns the new index; Find returns -1 for any host not listed, host 0
// included.
TEST_F(ContactListTest, InsertFindAndRemoveKeepOrder) {
    EXPECT_EQ(m_list->Insert(makeItem(HostA, "alice")), 0);
    EXPECT_EQ(m_list->Insert(makeItem(HostB, "bob")), 1);
    EXPECT_EQ(m_list->Insert(makeItem(HostC, "carol")), 2);
    EXPECT_EQ(m_list->GetItemCount(), 3u);

    EXPECT_EQ(m_list->Find(HostA), 0);
    EXPECT_EQ(m_list->Find(HostB), 1);
    EXPECT_EQ(m_list->Find(HostC), 2);
    EXPECT_EQ(m_list->Find(0x0A6300FE), -1);
    EXPECT_EQ(m_list->Find(0), -1);

    // Insert does not look for duplicates; Find returns the first.
    EXPECT_EQ(m_list->Insert(makeItem(HostB, "bob again")), 3);
    EXPECT_EQ(m_list->Find(HostB), 1);

    // Removing index 1 shifts the later items down in order, so the duplicate bob at index 2
    // becomes the one Find returns.
    m_list->Remove(1);
    ASSERT_EQ(m_list->GetItemCount(), 3u);
    ASSERT_EQ(m_list->m_items.size(), 3u);
    EXPECT_EQ(m_list->m_items[0].Name, "alice");
    EXPECT_EQ(m_list->m_items[1].Name, "carol");
    EXPECT_EQ(m_list->m_items[2].Name, "bob again");
    EXPECT_EQ(m_list->Find(HostB), 2);
}

// Under a filter the rows name items by index: a removal moves the later items, and the rows
// (and the selection) must follow at once, before anything paints them.
TEST_F(ContactListTest, RemovalUnderAFilterLeavesRowsOnTheRightItems) {
    // The filter "o" keeps bob and carol; ItemAt maps a visible row to its item index, and after
    // alice is removed those indices must already be 0 and 1.
    m_list->Insert(makeItem(HostA, "alice"));
    m_list->Insert(makeItem(HostB, "bob"));
    m_list->Insert(makeItem(HostC, "carol"));
    m_list->SetFilter("o");  // bob, carol
    m_list->SelectOnly(2);
    m_list->Remove(0);
    ASSERT_EQ(m_list->GetItemCount(), 2u);
    EXPECT_EQ(m_list->m_items[m_list->ItemAt(0)].Name, "bob");
    EXPECT_EQ(m_list->m_items[m_list->ItemAt(1)].Name, "carol");
    EXPECT_TRUE(m_list->SelectedItems().empty());
    // Taking a screenshot forces a paint after the removal; the size check only confirms that the
    // grab happened.
    EXPECT_FALSE(screenshot().GetSize().x == 0);  // painted without touching a stale row
}

// GetChatWindow makes the window on demand; Remove drops the item but leaves the window alive, so
// the test destroys it itself.
TEST_F(ContactListTest, RemovedRowLeavesItsChatWindowAlone) {
    m_list->Insert(makeItem(HostA, "alice"));
    ChatWindow* window = m_list->GetChatWindow(0);
    m_list->Remove(0);
    guitest::Flush();
    // Still a live window; the list no longer owns it.
    window->AppendMessage("still here", ChatWindow::Incoming);
    EXPECT_EQ(window->GetTitle(), "Chat - alice");
    guitest::DestroyNow(window);
}

// The window is made lazily, because WindowOf is null before the first GetChatWindow. It is a
// hidden top-level window, and repeated calls return the same pointer for the same row.
TEST_F(ContactListTest, ChatWindowIsCreatedOnceAndKeptAcrossClose) {
    m_list->Insert(makeItem(HostA, "alice"));
    m_list->Insert(makeItem(HostB, "bob"));
    EXPECT_EQ(vemba::ContactList::WindowOf(m_list->m_items[0]), nullptr);

    ChatWindow* window = m_list->GetChatWindow(1);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(vemba::ContactList::WindowOf(m_list->m_items[1]), window);
    EXPECT_FALSE(window->IsShown()) << "GetChatWindow must not show the window";
    EXPECT_EQ(window->GetTitle(), "Chat - bob");
    EXPECT_EQ(window->GetParent(), nullptr);
    EXPECT_EQ(m_list->GetChatWindow(1), window);
    EXPECT_NE(m_list->GetChatWindow(0), window);

    window->AppendMessage("hello", ChatWindow::Incoming);
    ASSERT_TRUE(guitest::ShowAndFocus(window));
    window->Close();
    // Close only hides the window; the same pointer comes back afterwards and the conversation is
    // kept.
    ASSERT_TRUE(WaitFor("the chat window to be hidden", [window] { return !window->IsShown(); }));

    EXPECT_EQ(m_list->GetChatWindow(1), window);
    auto* conversation = wxDynamicCast(window->FindWindow(XRCID("txtConversation")), wxTextCtrl);
    ASSERT_NE(conversation, nullptr);
    // An incoming line appears prefixed with the row's name, so "hello" from bob reads "bob:
    // hello".
    EXPECT_TRUE(conversation->GetValue().Contains("bob: hello"));
}

// The chat windows have no parent, yet destroying the frame must destroy them too. Each window
// marks its slot on wxEVT_DESTROY, and Skip lets the default handling go on.
TEST_F(ContactListTest, ChatWindowsAreDestroyedWithTheList) {
    m_list->Insert(makeItem(HostA, "alice"));
    m_list->Insert(makeItem(HostB, "bob"));
    std::vector<wxWindow*> windows = {m_list->GetChatWindow(0), m_list->GetChatWindow(1)};
    bool destroyed[2] = {false, false};
    for (int i = 0; i < 2; ++i) {
        // The lambdas capture the array by reference; they fire within WaitFor below, while the
        // array still exists.
        windows[i]->Bind(wxEVT_DESTROY, [&destroyed, i](wxWindowDestroyEvent& event) {
            destroyed[i] = true;
            event.Skip();
        });
    }
    guitest::DestroyNow(m_frame);
    // Set to null so that TearDown does not destroy the frame a second time.
    m_frame = nullptr;
    EXPECT_TRUE(WaitFor("both chat windows to be destroyed",
                        [&destroyed] { return destroyed[0] && destroyed[1]; }));
}

// Status types select the icons; an unknown type shows the unavailable icon.
TEST_F(ContactListTest, StatusIconsFollowTypeAndUnknownTypesLookUnavailable) {
    // Types 0 to 3 must give four distinct icons that are not blank; 4, 200 and 255 must give type
    // 0's icon. Adding i to the host keeps each row on its own host.
    const std::vector<int> types = {0, 1, 2, 3, 4, 200, 255};
    for (size_t i = 0; i < types.size(); ++i) {
        m_list->Insert(makeItem(HostA + static_cast<zolt::HostId>(i), wxString::Format("p%zu", i),
                                static_cast<Status::Type>(types[i])));
    }
    const wxImage image = screenshot();
    ASSERT_TRUE(image.IsOk());

    auto icon = [&](size_t row) {
        const wxRect rect = m_list->GetItemRect(row);
        // The icon is the 16 by 16 square 4 px right of and 2 px below the row's corner.
        return image.GetSubImage(wxRect(rect.x + 4, rect.y + 2, 16, 16));
    };
    // Compares the RGB bytes, three per pixel, after checking that the sizes match.
    auto same = [](const wxImage& a, const wxImage& b) {
        return a.GetWidth() == b.GetWidth() && a.GetHeight() == b.GetHeight() &&
               memcmp(a.GetData(), b.GetData(), a.GetWidth() * a.GetHeight() * 3) == 0;
    };
    // Taken from the bottom middle of the list as a background sample, so that an icon equal to it
    // counts as not drawn.
    const wxImage blank =
        image.GetSubImage(wxRect(image.GetWidth() / 2, image.GetHeight() - 20, 16, 16));
    for (size_t a = 0; a < 4; ++a) {
        EXPECT_FALSE(same(icon(a), blank)) << "no icon drawn for type " << a;
        for (size_t b = a + 1; b < 4; ++b) {
            EXPECT_FALSE(same(icon(a), icon(b))) << "types " << a << " and " << b;
        }
    }
    for (size_t row = 4; row < types.size(); ++row) {
        EXPECT_TRUE(same(icon(row), icon(0))) << "type " << types[row];
    }
}

TEST_F(ContactListTest, AddressIsRightAlignedInsideTheMargin) {
    m_list->Insert(makeItem(HostA, "alice"));
    const wxImage image = screenshot();
    ASSERT_TRUE(image.IsOk());
    const wxRect row = m_list->GetItemRect(0);
    // The address ink must end 1 to 3 px left of this edge, that is, right-aligned with a small
    // gap.
    const int right = image.GetWidth() - 4;  // the row rectangle ends 4 px inside the edge
    const wxRect address =
        guitest::InkBounds(image, wxRect(image.GetWidth() / 2, row.y, image.GetWidth() / 2, 20));
    ASSERT_FALSE(address.IsEmpty());
    EXPECT_LE(address.GetRight(), right - 1);
    EXPECT_GE(address.GetRight(), right - 3);
}

TEST_F(ContactListTest, DescriptionLineBreaksStayOnOneLine) {
    m_list->Insert(makeItem(HostA, "alice", Status::Busy, "one\ntwo\nthree\nfour"));
    const wxImage image = screenshot();
    ASSERT_TRUE(image.IsOk());
    const wxRect row = m_list->GetItemRect(0);
    const int w = image.GetWidth();
    // The description starts 18 px below the row's top; its ink width must match the width of "one
    // two three four" at 7 points within 3 px, and nothing may be drawn below the row.
    const wxRect description = guitest::InkBounds(image, wxRect(0, row.y + 18, w, row.height - 18));
    ASSERT_FALSE(description.IsEmpty()) << "no description drawn";

    // The whole text on the one line, each break shown as a space.
    const wxFont font(7, wxFONTFAMILY_DEFAULT, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL);
    wxClientDC dc(m_list);
    int expected = 0;
    dc.GetTextExtent("one two three four", &expected, nullptr, nullptr, nullptr, &font);
    EXPECT_NEAR(description.GetWidth(), expected, 3);
    EXPECT_LE(description.GetLeft(), row.x + 4 + 2) << "description is indented";
    EXPECT_TRUE(guitest::InkBounds(image, wxRect(0, row.GetBottom() + 1, w, 80)).IsEmpty())
        << "description drawn on more than one line";
}

// Names and descriptions come from peers: odd ones must draw like any other row.
TEST_F(ContactListTest, PeerTextsOfAnyKindAreDrawn) {
    // The rows hold an embedded NUL, 10000-character texts, printf specifiers, control characters,
    // empty texts and non-ASCII text. Each row must follow the height rule and draw some ink, even
    // the one with an empty name and description.
    const wxString nul(wxUniChar(0));
    const std::vector<std::pair<wxString, wxString>> rows = {
        {"ev" + nul + "il", "de" + nul + "sc"},
        {wxString(10000, 'W'), wxString(10000, 'd')},
        {"%s%n%d", "\r\n\t\x01"},
        {"", ""},
        {wxString::FromUTF8("zażółć 日本"), wxString::FromUTF8("gęślą jaźń")}};
    for (size_t i = 0; i < rows.size(); ++i) {
        m_list->Insert(makeItem(HostA + static_cast<zolt::HostId>(i), rows[i].first,
                                Status::Available, rows[i].second));
    }
    const wxImage image = screenshot();
    ASSERT_TRUE(image.IsOk());
    const int descHeight = textHeight(m_list, 7);
    for (size_t i = 0; i < rows.size(); ++i) {
        const wxRect row = m_list->GetItemRect(i);
        EXPECT_EQ(row.height, rows[i].second.empty() ? 20 : descHeight + 22) << "row " << i;
        EXPECT_FALSE(guitest::InkBounds(image, row).IsEmpty()) << "row " << i;
    }
}

// The strongest contrast any pixel of area has against background.
double StrongestContrast(const wxImage& image, const wxRect& area, const wxColour& background) {
    // Starting at 1 means an area with no pixel differing from the background returns 1.
    double strongest = 1;
    for (int y = area.GetTop(); y <= area.GetBottom(); ++y) {
        for (int x = area.GetLeft(); x <= area.GetRight(); ++x) {
            const wxColour pixel(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y));
            strongest = std::max(strongest, vemba::ContrastRatio(pixel, background));
        }
    }
    return strongest;
}

// Nick, address and description are legible on the list's background, whatever the theme:
// ctest runs this under the default theme and under a dark one (gui.dark_theme).
TEST_F(ContactListTest, TextIsLegibleOnTheThemesBackground) {
    m_list->Insert(makeItem(HostA, "alice", Status::Away, "at lunch until two"));
    const wxImage image = screenshot();
    ASSERT_TRUE(image.IsOk());
    // The background is sampled 2 px in from the bottom-right corner, away from the only row.
    const wxColour background(image.GetRed(image.GetWidth() - 2, image.GetHeight() - 2),
                              image.GetGreen(image.GetWidth() - 2, image.GetHeight() - 2),
                              image.GetBlue(image.GetWidth() - 2, image.GetHeight() - 2));
    const char* theme = getenv("GTK_THEME");
    // Only under a theme named with ":dark" must the list's background itself be dark, checked as
    // contrast against black below 5.
    if (theme && wxString(theme).EndsWith(":dark")) {
        EXPECT_LT(vemba::ContrastRatio(background, *wxBLACK), 5.0)
            << "the dark theme did not reach the list: " << background.GetAsString();
    }
    const wxRect row = m_list->GetItemRect(0);
    // Fixed boxes for nick, address and description follow the row layout; each must hold at least
    // one pixel reaching kMinimumTextContrast against the background.
    const wxRect name(row.x + 22, row.y + 2, 40, 14);
    const wxRect address(row.GetRight() - 50, row.y + 2, 46, 14);
    const wxRect description(row.x + 4, row.y + 18, 60, row.height - 18);
    for (const auto& part : {std::make_pair("nick", name), std::make_pair("address", address),
                             std::make_pair("description", description)}) {
        EXPECT_GE(StrongestContrast(image, part.second, background), vemba::kMinimumTextContrast)
            << part.first << " on " << background.GetAsString();
    }
}

// A "ContactList" object of a resource, with and without a style.
TEST(ContactListXmlHandlerTest, BuildsTheListFromResourceProperties) {
    // One object has no style and one has a simple border and a position, so both the default and
    // the parsed style are checked.
    const char* xrc = R"(<?xml version="1.0" encoding="UTF-8"?>
<resource xmlns="http://www.wxwidgets.org/wxxrc" version="2.5.3.0">
  <object class="ContactList" name="cstPlain">
    <size>150,100</size>
  </object>
  <object class="ContactList" name="cstFramed">
    <style>wxBORDER_SIMPLE</style>
    <pos>5,6</pos>
    <size>120,90</size>
  </object>
</resource>)";
    wxStringInputStream input(xrc);
    auto document = std::make_unique<wxXmlDocument>(input);
    ASSERT_TRUE(document->IsOk());
    // LoadDocument takes ownership of the document, hence the release.
    ASSERT_TRUE(wxXmlResource::Get()->LoadDocument(document.release(), "contactlist-test"));

    auto* frame = new wxFrame(nullptr, wxID_ANY, "test");
    auto* plain = dynamic_cast<ContactList*>(
        wxXmlResource::Get()->LoadObject(frame, "cstPlain", "ContactList"));
    auto* framed = dynamic_cast<ContactList*>(
        wxXmlResource::Get()->LoadObject(frame, "cstFramed", "ContactList"));
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(framed, nullptr);

    EXPECT_EQ(plain->GetBorder(), wxBORDER_NONE);
    EXPECT_EQ(framed->GetBorder(), wxBORDER_SIMPLE);
    EXPECT_EQ(plain->GetId(), XRCID("cstPlain"));
    EXPECT_EQ(plain->GetName(), "cstPlain");
    EXPECT_EQ(plain->GetParent(), frame);
    EXPECT_EQ(plain->GetSize(), wxSize(150, 100));
    EXPECT_EQ(framed->GetPosition(), wxPoint(5, 6));
    EXPECT_EQ(framed->GetItemCount(), 0u);
    // The list scrolls vertically even when the resource gives it no style.
    EXPECT_TRUE(plain->HasFlag(wxVSCROLL));

    guitest::DestroyNow(frame);
    // Unloading after the frame is gone keeps these objects out of later tests.
    wxXmlResource::Get()->Unload("contactlist-test");
}

TEST(ContactListXmlHandlerTest, IsKnownByItsClassName) {
    // wxCreateDynamicObject finds the class through wx's runtime class registry; the caller owns
    // the result and deletes it.
    wxObject* handler = wxCreateDynamicObject("ContactListXmlHandler");
    ASSERT_NE(handler, nullptr);
    EXPECT_NE(dynamic_cast<vemba::ContactListXmlHandler*>(handler), nullptr);
    delete handler;
}

}  // namespace
