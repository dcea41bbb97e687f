// The real resource bundle holds every resource and control the windows look up, with
// the classes and styles they rely on.
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/textctrl.h>
#include <wx/xrc/xmlres.h>

#include <vector>

#include "contactlist.h"
#include "guitest.h"

namespace {

template <typename T>
T* child(wxWindow* parent, int id) {
    // Looks the id up among the parent's descendants and casts to the expected class, so a control
    // under the right id but of another class yields null and fails the caller's check.
    return dynamic_cast<T*>(parent->FindWindow(id));
}

// A dialog resource loaded into a plain dialog, destroyed at the end of the scope.
class LoadedDialog {
public:
    // LoadDialog fills the dialog created here rather than making one, so the wrapper owns it
    // whether or not loading succeeds; m_loaded keeps the outcome for the test to assert.
    explicit LoadedDialog(const char* name) : m_dialog(new wxDialog) {
        m_loaded = wxXmlResource::Get()->LoadDialog(m_dialog, nullptr, name);
    }
    // Runs on every exit from the scope, including an ASSERT that returns early, so the dialog is
    // destroyed even when a check fails.
    ~LoadedDialog() { guitest::DestroyNow(m_dialog); }
    // Copying is deleted because two copies would destroy the same dialog twice.
    LoadedDialog(const LoadedDialog&) = delete;
    LoadedDialog& operator=(const LoadedDialog&) = delete;

    bool loaded() const { return m_loaded; }
    wxDialog* operator->() const { return m_dialog; }
    wxDialog* get() const { return m_dialog; }

private:
    wxDialog* m_dialog;
    bool m_loaded;
};

// Checks what a read-only log pane relies on: several lines, no typing, and the wxTE_RICH2 style.
// ASSERT_NE in a void helper returns only from the helper, so the calling test goes on.
void expectLogPane(wxTextCtrl* text) {
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(text->IsMultiLine());
    EXPECT_FALSE(text->IsEditable());
    EXPECT_TRUE(text->HasFlag(wxTE_RICH2));
}

TEST(ResourcesTest, MainFrameHasMenusAndContactList) {
    auto* frame = new wxFrame;
    ASSERT_TRUE(wxXmlResource::Get()->LoadFrame(frame, nullptr, "VembaFrame"));
    wxMenuBar* menuBar = frame->GetMenuBar();
    ASSERT_NE(menuBar, nullptr);
    const std::vector<int> items = {XRCID("mitConnect"),
                                    XRCID("mitDisconnect"),
                                    XRCID("mitProtoMonitor"),
                                    XRCID("mitSettings"),
                                    wxID_EXIT,
                                    wxID_ABOUT};
    // FindItem searches the whole menu bar, whichever menu holds the id, and the streamed id names
    // the missing one.
    for (int id : items) EXPECT_NE(menuBar->FindItem(id), nullptr) << "menu id " << id;

    wxMenuItem* status = menuBar->FindItem(XRCID("mitStatus"));
    ASSERT_NE(status, nullptr);
    ASSERT_NE(status->GetSubMenu(), nullptr);
    // The status submenu must exist yet hold no items in the resource.
    EXPECT_EQ(status->GetSubMenu()->GetMenuItemCount(), 0u);

    // The contact list must be the program's own class, not only some window with that id.
    EXPECT_NE(child<vemba::ContactList>(frame, XRCID("cstContactList")), nullptr);
    guitest::DestroyNow(frame);
}

// A frame, not a dialog: window managers keep dialogs above other windows.
TEST(ResourcesTest, ChatWindowIsAFrame) {
    auto* frame = new wxFrame;
    ASSERT_TRUE(wxXmlResource::Get()->LoadFrame(frame, nullptr, "ChatDialog"));
    // The conversation is a read-only log pane, while the message input below must be multi-line
    // and editable.
    expectLogPane(child<wxTextCtrl>(frame, XRCID("txtConversation")));
    auto* input = child<wxTextCtrl>(frame, XRCID("txtMessage"));
    ASSERT_NE(input, nullptr);
    EXPECT_TRUE(input->IsMultiLine());
    EXPECT_TRUE(input->IsEditable());
    EXPECT_NE(child<wxButton>(frame, XRCID("btnSend")), nullptr);
    guitest::DestroyNow(frame);
}

TEST(ResourcesTest, ProtoMonitorDialog) {
    LoadedDialog dialog("ProtoMonitorDialog");
    ASSERT_TRUE(dialog.loaded());
    expectLogPane(child<wxTextCtrl>(dialog.get(), XRCID("txtMonitor")));
    auto* autoScroll = child<wxCheckBox>(dialog.get(), XRCID("chkAutoScroll"));
    ASSERT_NE(autoScroll, nullptr);
    // The auto-scroll box starts checked.
    EXPECT_TRUE(autoScroll->GetValue());
    // Closing uses a button with the stock wxID_EXIT id rather than a named resource id.
    EXPECT_NE(child<wxButton>(dialog.get(), wxID_EXIT), nullptr);
}

TEST(ResourcesTest, SettingsDialog) {
    LoadedDialog dialog("SettingsDialog");
    ASSERT_TRUE(dialog.loaded());
    for (const char* name : {"txtPort", "txtNick", "txtDescription", "txtOtherNetworks"}) {
        EXPECT_NE(child<wxTextCtrl>(dialog.get(), XRCID(name)), nullptr) << name;
    }
    // The field explains itself: which addresses, and how they are separated.
    auto* networks = child<wxTextCtrl>(dialog.get(), XRCID("txtOtherNetworks"));
    ASSERT_NE(networks, nullptr);
    // A single-line field, so the addresses share one line separated by spaces, as the tooltip
    // says. The hint must be non-empty, but its wording is left open.
    EXPECT_FALSE(networks->IsMultiLine());
    EXPECT_EQ(networks->GetToolTipText(),
              "Directed broadcast or host addresses beyond this LAN, separated by spaces");
    EXPECT_FALSE(networks->GetHint().empty());
    auto* status = child<wxChoice>(dialog.get(), XRCID("chcStatus"));
    ASSERT_NE(status, nullptr);
    // Exactly four entries, one per status type.
    ASSERT_EQ(status->GetCount(), 4u);
    // Entry i stands for status type i.
    EXPECT_TRUE(status->GetString(0).Lower().Contains("unavailable"));
    EXPECT_EQ(status->GetString(1), "Available");
    EXPECT_EQ(status->GetString(2), "Away");
    EXPECT_EQ(status->GetString(3), "Busy");
    EXPECT_NE(child<wxCheckBox>(dialog.get(), XRCID("chkProtoMonitor")), nullptr);
    EXPECT_NE(child<wxButton>(dialog.get(), wxID_OK), nullptr);
    EXPECT_NE(child<wxButton>(dialog.get(), wxID_CANCEL), nullptr);
}

TEST(ResourcesTest, StatusIconsAreDistinct16PixelImages) {
    const char* names[] = {"unavailableIcon", "availableIcon", "awayIcon", "busyIcon"};
    std::vector<wxImage> images;
    for (const char* name : names) {
        // The icon names follow the same order as the status choice entries.
        const wxBitmap bitmap = wxXmlResource::Get()->LoadBitmap(name);
        ASSERT_TRUE(bitmap.IsOk()) << name;
        EXPECT_EQ(bitmap.GetSize(), wxSize(16, 16)) << name;
        images.push_back(bitmap.ConvertToImage());
    }
    // Each pair is compared once, a before b, so four icons give six comparisons.
    for (size_t a = 0; a < images.size(); ++a) {
        for (size_t b = a + 1; b < images.size(); ++b) {
            // 16 * 16 * 3 is the byte count of a 16-by-16 wxImage with three bytes per pixel. A
            // nonzero result means the two icons differ in at least one byte.
            EXPECT_NE(memcmp(images[a].GetData(), images[b].GetData(), 16 * 16 * 3), 0)
                << names[a] << " and " << names[b];
        }
    }
}

}  // namespace
