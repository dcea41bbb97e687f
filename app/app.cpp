#include "app.h"

#include <wx/filename.h>
#include <wx/filesys.h>
#include <wx/fs_arc.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/msgout.h>
#include <wx/stdpaths.h>
#include <wx/utils.h>
#include <wx/weakref.h>
#include <wx/xrc/xmlres.h>

#include <chrono>
#include <clocale>
#include <utility>

#include "appicons.h"
#include "chatsettings.h"
#include "contactlistxmlhandler.h"
#include "frame.h"
#include "historystore.h"
#include "instanceraiser.h"
#include "lockname.h"
#include "resourcebundle.h"
#include "startupsettings.h"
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

// The command line's values take the place of the stored ones for this run; the file keeps
// its own.
void ApplyStartOptions(const StartOptions& options, StartupSettings& settings) {
    if (options.port) {
        settings.port = *options.port;
    }
    if (options.nick) {
        settings.nick = ToEngineName(*options.nick);
    }
}

}  // namespace

App::App() : App(StartOptions()) {}

App::App(StartOptions options) : m_options(std::move(options)) {
    SetAppName("dravik");
    SetVendorName("sartow");
}

bool App::OnInit() {
    UseUserLocale();
    // The toolkit is up: logged errors go to its message boxes again (main.cpp sent them to
    // stderr until now).
    delete wxLog::SetActiveTarget(nullptr);

    // A home directory that is read-only or missing must not cost the lock nor show a box.
    const wxString lockDirectory =
        LockDirectory(wxGetHomeDir(), wxGetenv("XDG_RUNTIME_DIR"), "/tmp", m_notices);
    const wxString defaultConfigPath = ConfigFilePath().GetFullPath();
    const wxString configPath =
        m_options.configPath.empty() ? defaultConfigPath : m_options.configPath;
    const wxString lockName = LockName(GetAppName(), wxGetUserId(), configPath, defaultConfigPath);
    m_instanceLock = std::make_unique<InstanceLock>(lockName, lockDirectory, m_notices);
    if (m_instanceLock->AnotherRunning()) {
        // The user wanted the program's window: the running one shows it instead. A line on
        // stderr, not a box: there is nothing to answer.
        AskToRaise(RaiseSocketPath(lockDirectory, lockName), std::chrono::seconds(1));
        m_notices.Printf("dravik: Another program instance is already running. Exiting.\n");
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
    const wxString resources = m_options.resourceBundle.empty()
                                   ? FindResourceBundle(ResourceBundlePlaces(ExecutablePath()))
                                   : m_options.resourceBundle;
    if (!wxXmlResource::Get()->Load(resources)) {
        return false;
    }

    const bool firstStart = !wxFileName::FileExists(configPath);
    m_config = std::make_unique<Config>(GetAppName(), configPath, m_notices);

    Frame* frame = new Frame(nullptr, WindowServices());
    m_mainFrame = frame;
    frame->SetIcons(AppIcons());
    frame->Show(true);
    if (!lockDirectory.empty()) {
        wxMessageOutputStderr report;
        m_raiser = std::make_unique<InstanceRaiser>(
            RaiseSocketPath(lockDirectory, lockName), [this] { raiseMainWindow(); }, report);
    }
    if (firstStart) {
        frame->ProcessCommand(XRCID("mitSettings"));
    }
    // Read after the first start's dialog, which stores what it asked for. A value the
    // program cannot use must not keep it from starting: it is replaced and named.
    StartupSettings settings = ReadStartupSettings(*m_config, m_notices);
    ApplyStartOptions(m_options, settings);
    frame->SetMenuStatus(settings.status.GetType());
    m_client.SetPort(settings.port);
    m_client.SetName(settings.nick);
    frame->ShowOwnNick();
    m_client.SetStatus(settings.status);
    m_client.SetOtherNetworks(settings.otherNetworks);
    frame->ShowNotices(StartupNotices());
    openHistory(*frame);

    m_client.Connect();
    return true;
}

void App::openHistory(Frame& frame) {
    // Problems go to the main window's status bar while it lives, and to stderr always.
    wxWeakRef<Frame> window(&frame);
    m_history.SetReporter([window](const wxString& text) {
        wxMessageOutputStderr().Printf("dravik: %s\n", text);
        if (window) window->SetStatusText(text);
    });
    m_history.SetPath(HistoryStore::DefaultPath());
    m_history.SetKeeping(ChatSettings::Read(*m_config).keepHistory);
}

void App::raiseMainWindow() {
    if (!m_mainFrame) {
        return;
    }
    m_mainFrame->Show(true);
    if (m_mainFrame->IsIconized()) {
        m_mainFrame->Iconize(false);
    }
    m_mainFrame->Raise();
}

int App::OnExit() {
    m_raiser.reset();
    m_client.Shutdown();
    m_history.Close();
    // Saved before the lock goes, so that a program started next reads the new file.
    m_config.reset();
    m_instanceLock.reset();
    return 0;
}

}  // namespace vemba
