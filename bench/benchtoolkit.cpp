/*
 * Starts wxWidgets without its main loop for benchmarks: initialises the toolkit, installs an
 * active event loop and loads XRC resources with archive file system support, setting m_ready only
 * when all succeed.
 */
#include "benchtoolkit.h"

#include <wx/app.h>
#include <wx/apptrait.h>
#include <wx/filesys.h>
#include <wx/fs_arc.h>
#include <wx/xrc/xmlres.h>

#include <clocale>
#include <cstdio>

namespace guibench {

BenchToolkit::BenchToolkit(int& argc, char** argv, const char* resources) {
    m_started = wxEntryStart(argc, argv);
    if (!m_started) {
        std::fprintf(stderr, "cannot initialise wxWidgets (is DISPLAY set?)\n");
        return;
    }
    // Figures print with a decimal point whatever the user's locale.
    std::setlocale(LC_ALL, "C.UTF-8");
    m_loop.reset(wxTheApp->GetTraits()->CreateEventLoop());
    wxEventLoopBase::SetActive(m_loop.get());
    wxFileSystem::AddHandler(new wxArchiveFSHandler);
    wxXmlResource::Get()->InitAllHandlers();
    if (!wxXmlResource::Get()->Load(resources)) {
        std::fprintf(stderr, "cannot load %s\n", resources);
        return;
    }
    m_ready = true;
}

BenchToolkit::~BenchToolkit() {
    // After a failed start nothing needs undoing; after a failed load the loop and toolkit still
    // do.
    if (!m_started) return;
    wxEventLoopBase::SetActive(nullptr);
    m_loop.reset();
    wxEntryCleanup();
}

}  // namespace guibench
