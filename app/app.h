#pragma once

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/weakref.h>

#include <memory>
#include <vector>

#include "chathistory.h"
#include "config.h"
#include "engineadapter.h"
#include "instancelock.h"
#include "instanceraiser.h"
#include "noticeoutput.h"
#include "services.h"
#include "startoptions.h"
#include "zoltclient.h"

namespace vemba {

class Frame;

// The application object: the single place where the long-lived shared objects live, and
// the only one that knows wxGetApp(). The windows get them handed down (Services).
class App : public wxApp {
public:
    App();
    // With what the command line asked for (main.cpp hands the object to the toolkit).
    explicit App(StartOptions options);
    ~App() override = default;

    bool OnInit() override;
    int OnExit() override;

    // What the user should know about the start (settings replaced or cut, lines of the
    // settings file skipped, where the lock could not go), oldest first, one line each; they
    // also went to stderr. Complete when OnInit has returned.
    const std::vector<wxString>& StartupNotices() const { return m_notices.Notices(); }
    // What the windows work with: the engine behind the model's interfaces, the settings and
    // the history. The settings exist once OnInit has made them.
    Services WindowServices() { return m_engine.ServicesWith(*m_config, m_history); }

    NoticeOutput m_notices;  // declared first: the objects below report to it until freed
    std::unique_ptr<InstanceLock> m_instanceLock;  // made by OnInit, freed by OnExit
    // Made by OnInit while it holds the lock (and only then), freed by OnExit before it.
    std::unique_ptr<InstanceRaiser> m_raiser;
    std::unique_ptr<Config> m_config;  // made by OnInit; OnExit frees it, which writes the file
    ZoltClient m_client;
    EngineAdapter m_engine{m_client};  // the windows' way to m_client
    ChatHistory m_history;             // kept while the setting says so; OnInit opens it

private:
    void openHistory(Frame& frame);
    // Shows the main window on top, for a second start of the program.
    void raiseMainWindow();

    const StartOptions m_options;
    wxWeakRef<wxFrame> m_mainFrame;  // set by OnInit; used on the GUI thread only
};

}  // namespace vemba

wxDECLARE_APP(vemba::App);
