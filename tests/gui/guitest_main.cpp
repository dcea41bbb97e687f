// Test entry point: starts wxWidgets the way the program does (image handlers, archive
// file system, resource handlers, the real resource bundle, a configuration store in a
// fresh home directory), without the single-instance check and the main window.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/apptrait.h>
#include <wx/evtloop.h>
#include <wx/filename.h>
#include <wx/fs_arc.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/xrc/xmlres.h>

#include <clocale>
#include <cstdlib>
#include <memory>
#include <string>

#include "app.h"
#include "config.h"
#include "contactlistxmlhandler.h"
#include "displayslot.h"

wxIMPLEMENT_APP_NO_MAIN(vemba::App);

namespace {

// A failed check of the toolkit is a failed test: the program only logs it and carries on,
// so nothing else would notice.
void failTest(const wxString& file, int line, const wxString& func, const wxString& cond,
              const wxString& msg) {
    ADD_FAILURE_AT(file.utf8_str().data(), line)
        << "toolkit assertion in " << func << ": " << cond << " " << msg;
}

void addHandlers() {
    wxImage::AddHandler(new wxGIFHandler);
    wxImage::AddHandler(new wxJPEGHandler);
    wxImage::AddHandler(new wxPNGHandler);
    wxFileSystem::AddHandler(new wxArchiveFSHandler);
    wxXmlResource::Get()->InitAllHandlers();
    wxXmlResource::Get()->AddHandler(new vemba::ContactListXmlHandler);
}

// A private home directory, so that the configuration store never touches the real one.
std::string makeHome() {
    char pattern[] = "/tmp/dravik-gui-XXXXXX";
    const char* dir = mkdtemp(pattern);
    if (!dir) return std::string();
    setenv("HOME", dir, 1);
    return dir;
}

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    // Listing needs no display.
    if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
    const DisplaySlot display;

    const std::string home = makeHome();
    if (home.empty()) {
        fprintf(stderr, "cannot create a temporary home directory\n");
        return 1;
    }
    if (!wxEntryStart(argc, argv)) {
        fprintf(stderr, "cannot initialise wxWidgets (is DISPLAY set?)\n");
        wxFileName::Rmdir(home, wxPATH_RMDIR_RECURSIVE);
        return 1;
    }
    // Deterministic text conversion whatever the environment says; tests that need
    // another locale switch it themselves.
    std::setlocale(LC_ALL, "C.UTF-8");
    // Logged errors go to stderr: the default target would show them in modal boxes that
    // nobody answers. Tests that check a message install their own target.
    delete wxLog::SetActiveTarget(new wxLogStderr);

    wxSetAssertHandler(&failTest);

    std::unique_ptr<wxEventLoopBase> loop(wxTheApp->GetTraits()->CreateEventLoop());
    wxEventLoopBase::SetActive(loop.get());

    addHandlers();
    int result = 1;
    if (!wxXmlResource::Get()->Load(DRAVIK_RESOURCES_XRS)) {
        fprintf(stderr, "cannot load %s\n", DRAVIK_RESOURCES_XRS);
    } else {
        wxGetApp().m_config =
            std::make_unique<vemba::Config>("dravik", wxString(home) + "/dravik.cfg");
        result = RUN_ALL_TESTS();
        wxGetApp().m_config.reset();
    }

    wxEventLoopBase::SetActive(nullptr);
    loop.reset();
    wxEntryCleanup();
    wxFileName::Rmdir(home, wxPATH_RMDIR_RECURSIVE);
    return result;
}
