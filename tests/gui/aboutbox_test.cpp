// The About box: the program's name and version, the description that was always there,
// the licence and the application icon, in a modal box; and the application icon itself,
// in every size the resource bundle holds.
#include "aboutbox.h"

#include <gtest/gtest.h>
#include <wx/version.h>

#include <vector>

#include "aboutboxexpect.h"
#include "appicons.h"

namespace {

TEST(AboutBoxTest, TextNamesTheProgramAndTheToolkitBuild) {
    EXPECT_EQ(vemba::AboutText(),
              "Simple application for LAN communications based on ZOLT protocol ;)\n" +
                  wxString(wxVERSION_STRING) + "-Linux-Unicode build\n");
    EXPECT_TRUE(vemba::AboutText().Contains("\nwxWidgets 3."));
}

TEST(AboutBoxTest, InfoHasNameVersionLicenceAndIcon) {
    const wxAboutDialogInfo info = vemba::AboutInfo();
    EXPECT_EQ(info.GetName(), "dravik");
    EXPECT_EQ(info.GetVersion(), DRAVIK_VERSION);
    EXPECT_EQ(info.GetDescription(), vemba::AboutText());
    EXPECT_TRUE(info.GetCopyright().Contains("The dravik developers")) << info.GetCopyright();
    EXPECT_TRUE(info.GetLicence().Contains("MIT licence")) << info.GetLicence();
    ASSERT_TRUE(info.HasIcon());
    EXPECT_EQ(info.GetIcon().GetWidth(), 64);
}

TEST(AboutBoxTest, ShowsModallyWithNameVersionDescriptionAndIcon) {
    std::vector<ShownAbout> shown;
    wxTEST_DIALOG(vemba::ShowAboutBox(), ExpectAboutBox(shown));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].title, "About dravik");
    EXPECT_TRUE(shown[0].Shows("dravik " DRAVIK_VERSION))
        << ::testing::PrintToString(shown[0].texts);
    EXPECT_TRUE(shown[0].Shows(vemba::AboutText())) << ::testing::PrintToString(shown[0].texts);
    EXPECT_EQ(shown[0].iconSize, wxSize(64, 64));
}

// Every size the desktop asks for is in the bundle, drawn at that size.
TEST(AppIconsTest, BundleHoldsEverySize) {
    const wxIconBundle icons = vemba::AppIcons();
    ASSERT_EQ(icons.GetIconCount(), vemba::AppIconSizes().size());
    for (const int size : vemba::AppIconSizes()) {
        const wxIcon icon = icons.GetIcon(size, wxIconBundle::FALLBACK_NONE);
        ASSERT_TRUE(icon.IsOk()) << size;
        EXPECT_EQ(icon.GetWidth(), size);
        EXPECT_EQ(icon.GetHeight(), size);
    }
}

}  // namespace
