#include "app.h"

#include <wx/filename.h>
#include <wx/filesys.h>
#include <wx/fs_arc.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/msgout.h>
#include <wx/stdpaths.h>
#include <wx/utils.h>
#include <wx/xrc/xmlres.h>

#include <clocale>

#include "contactlistxmlhandler.h"
#include "frame.h"
#include "othernetworks.h"
#include "textconv.h"

namespace vemba {

namespace {

// The toolkit leaves the C library in the "C" locale, in which every non-ASCII text
// would fail to convert and become empty; texts travel in the user's encoding instead.
void UseUserLocale() {
    std::setlocale(LC_ALL, "");
}

// The configuration file, dravik.cfg in the home directory, next to where the per-user
// data directory would be (which is never created).
wxFileName ConfigFilePath() {
    wxFileName path(wxStandardPaths::Get().GetUserDataDir());
    if (!path.DirExists()) {
        path.Mkdir(0777, 0);
    }
    path.SetFullName("dravik.cfg");
    return path;
}

}  // namespace

App::App() {
    SetAppName("dravik");
    SetVendorName("sartow");
}

bool App::OnInit() {
    UseUserLocale();

    m_instanceChecker = std::make_unique<wxSingleInstanceChecker>();
    m_instanceChecker->Create(GetAppName() + "-" + wxGetUserId(), wxEmptyString);
    if (m_instanceChecker->IsAnotherRunning()) {
        wxLogError("Another program instance is already running. Exiting.");
        return false;
    }

    wxImage::AddHandler(new wxGIFHandler);
    wxImage::AddHandler(new wxJPEGHandler);
    wxImage::AddHandler(new wxPNGHandler);
    wxFileSystem::AddHandler(new wxArchiveFSHandler);
    // The bundle never changes while the program runs: without this flag every window that
    // loads a resource reopens the whole archive to look for modified files.
    wxXmlResource::Get()->SetFlags(wxXmlResource::Get()->GetFlags() | wxXRC_NO_RELOADING);
    wxXmlResource::Get()->InitAllHandlers();
    wxXmlResource::Get()->AddHandler(new ContactListXmlHandler);

    wxStandardPaths::Get().UseAppInfo(wxStandardPaths::AppInfo_AppName);
    wxFileName resources(wxStandardPaths::Get().GetExecutablePath());
    resources.SetFullName("resources.xrs");
    if (!wxXmlResource::Get()->Load(resources.GetFullPath())) {
        return false;
    }

    const wxFileName configPath = ConfigFilePath();
    const bool firstStart = !configPath.FileExists();
    m_config = std::make_unique<Config>(GetAppName(), configPath.GetFullPath());

    Frame* frame = new Frame(nullptr);
    frame->Show(true);
    if (firstStart) {
        frame->ProcessCommand(XRCID("mitSettings"));
    }
    frame->SetMenuStatus(m_config->Read("/Status/Type", 1L));

    m_client.SetPort(static_cast<unsigned short>(m_config->Read("/Global/Port", 8989L)));
    wxString nick;
    m_config->Read("/Global/Nick", &nick, wxGetUserName());
    m_client.SetName(ToEngineText(nick));
    wxString description;
    m_config->Read("/Status/Description", &description, wxEmptyString);
    const long type = m_config->Read("/Status/Type", 1L);
    m_client.SetStatus(
        zolt::Status(static_cast<zolt::Status::Type>(type), ToEngineText(description)));
    // A bad entry must not keep the program from starting: it is skipped and named on stderr.
    wxMessageOutputStderr errors;
    m_client.SetOtherNetworks(ReadOtherNetworks(*m_config, errors));

    m_client.Connect();
    return true;
}

int App::OnExit() {
    m_client.Shutdown();
    m_instanceChecker.reset();
    m_config.reset();
    return 0;
}

}  // namespace vemba
