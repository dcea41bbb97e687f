// Entry point of the suites that need wxWidgets' base but no display: a console application
// object (the toolkit's windowing is never started), an event loop for what the code under
// test queues to the application, a private home directory and the C.UTF-8 locale, as the
// GUI suites have them.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/apptrait.h>
#include <wx/evtloop.h>
#include <wx/filename.h>
#include <wx/init.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

// A private home directory, so that settings files and locks never touch the real one.
std::string makeHome() {
    char pattern[] = "/tmp/dravik-test-home-XXXXXX";
    const char* dir = mkdtemp(pattern);
    if (!dir) return std::string();
    setenv("HOME", dir, 1);
    return dir;
}

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();

    const std::string home = makeHome();
    if (home.empty()) {
        std::fprintf(stderr, "cannot create a temporary home directory\n");
        return 1;
    }
    int result = 1;
    {
        // No application class is declared: the toolkit makes a console one.
        wxInitializer toolkit(argc, argv);
        if (!toolkit.IsOk()) {
            std::fprintf(stderr, "cannot initialise wxWidgets\n");
        } else {
            // Deterministic text conversion whatever the environment says. Logged errors go
            // to stderr, as in any console application.
            std::setlocale(LC_ALL, "C.UTF-8");
            // wxTheApp would name a GUI application: this one is a console one.
            wxAppTraits* traits = wxAppConsole::GetInstance()->GetTraits();
            std::unique_ptr<wxEventLoopBase> loop(traits->CreateEventLoop());
            wxEventLoopBase::SetActive(loop.get());
            result = RUN_ALL_TESTS();
            wxEventLoopBase::SetActive(nullptr);
        }
    }
    wxFileName::Rmdir(home, wxPATH_RMDIR_RECURSIVE);
    return result;
}
