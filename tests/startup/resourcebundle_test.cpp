// Where the program finds resources.xrs: beside itself (the build tree), else in
// ../share/dravik/ (an installation under any prefix); when in neither, it names both.
// The program-level cases copy the real program into such layouts and run it without a
// display: a found bundle lets it go on to open the display (and fail there), a missing one
// stops it before.
#include "resourcebundle.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "programrun.h"
#include "tempdir.h"

namespace {

namespace fs = std::filesystem;
using vemba::FindResourceBundle;
using vemba::ResourceBundlePlaces;

void Touch(const std::string& path) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path) << "x";
}

TEST(ResourceBundlePlaces, BesideTheProgramThenTheSharedFolderOfItsPrefix) {
    EXPECT_EQ(
        ResourceBundlePlaces("/opt/x/bin/dravik"),
        (std::vector<wxString>{"/opt/x/bin/resources.xrs", "/opt/x/share/dravik/resources.xrs"}));
    EXPECT_EQ(ResourceBundlePlaces("/usr/bin/dravik"),
              (std::vector<wxString>{"/usr/bin/resources.xrs", "/usr/share/dravik/resources.xrs"}));
}

TEST(ResourceBundlePlaces, FirstPlaceThatHoldsTheFileWins) {
    TempDir prefix("bundle");
    const std::vector<wxString> places = ResourceBundlePlaces(prefix.Path() + "/bin/dravik");
    EXPECT_EQ(FindResourceBundle(places), "");

    Touch(prefix.Path() + "/share/dravik/resources.xrs");
    EXPECT_EQ(FindResourceBundle(places), wxString(prefix.Path() + "/share/dravik/resources.xrs"));

    Touch(prefix.Path() + "/bin/resources.xrs");
    EXPECT_EQ(FindResourceBundle(places), wxString(prefix.Path() + "/bin/resources.xrs"));
}

TEST(ResourceBundlePlaces, MissingTextNamesEveryPlace) {
    const wxString text = vemba::MissingResourceBundleText(ResourceBundlePlaces("/p/bin/dravik"));
    EXPECT_TRUE(text.StartsWith("dravik: cannot find its resource bundle resources.xrs")) << text;
    EXPECT_TRUE(text.Contains("  /p/bin/resources.xrs\n")) << text;
    EXPECT_TRUE(text.Contains("  /p/share/dravik/resources.xrs\n")) << text;
}

struct Layout {
    const char* name;
    const char* bundle;  // where resources.xrs goes, relative to the prefix; nullptr: nowhere
};

void PrintTo(const Layout& layout, std::ostream* out) {
    *out << layout.name;
}

class ProgramLayout : public testing::TestWithParam<Layout> {};

TEST_P(ProgramLayout, FindsItsBundleOrSaysWhereItLooked) {
    const Layout& layout = GetParam();
    TempDir prefix("layout");
    const std::string program = prefix.Path() + "/bin/dravik";
    fs::create_directories(prefix.Path() + "/bin");
    fs::copy_file(DRAVIK_PROGRAM, program);
    if (layout.bundle != nullptr) {
        const std::string bundle = prefix.Path() + "/" + layout.bundle;
        fs::create_directories(fs::path(bundle).parent_path());
        fs::copy_file(DRAVIK_RESOURCES_XRS, bundle);
    }

    // No display: the program never gets as far as the network.
    const ProgramRun run = RunProgram({program}, EnvironmentWithoutDisplay());
    if (layout.bundle == nullptr) {
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_NE(run.err.find("  " + prefix.Path() + "/bin/resources.xrs\n"), std::string::npos)
            << run.err;
        EXPECT_NE(run.err.find("  " + prefix.Path() + "/share/dravik/resources.xrs\n"),
                  std::string::npos)
            << run.err;
    } else {
        EXPECT_EQ(run.err.find("cannot find its resource bundle"), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("DISPLAY"), std::string::npos) << run.err;
        EXPECT_NE(run.status, 0);
    }
    EXPECT_EQ(run.out, "");
}

INSTANTIATE_TEST_SUITE_P(Cases, ProgramLayout,
                         testing::Values(Layout{"BesideTheProgram", "bin/resources.xrs"},
                                         Layout{"InstalledLayout", "share/dravik/resources.xrs"},
                                         Layout{"Nowhere", nullptr}),
                         [](const testing::TestParamInfo<Layout>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
