#pragma once

#include <wx/app.h>
#include <wx/snglinst.h>

#include <memory>

#include "config.h"
#include "zoltclient.h"

namespace vemba {

// The application object: the single place where the long-lived shared objects live.
// Everything else reaches them through wxGetApp().
class App : public wxApp {
public:
    App();
    ~App() override = default;

    bool OnInit() override;
    int OnExit() override;

    std::unique_ptr<wxSingleInstanceChecker> m_instanceChecker;  // made by OnInit, freed by OnExit
    std::unique_ptr<Config> m_config;  // made by OnInit; OnExit frees it, which writes the file
    ZoltClient m_client;
};

}  // namespace vemba

wxDECLARE_APP(vemba::App);
