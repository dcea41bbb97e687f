// The yardstick for the program's start-up time and memory: the smallest wxWidgets program
// with a comparable window (a frame with a menu bar and a white client area), no resource
// bundle, no network. It exits by itself after the number of seconds given as its argument
// (default: runs until closed).

#include <wx/wx.h>

#include <cstdlib>

namespace {

class MinimalFrame : public wxFrame {
public:
    MinimalFrame() : wxFrame(nullptr, wxID_ANY, "minimal") {
        auto* menu = new wxMenu;
        menu->Append(wxID_EXIT, "&Quit\tCtrl+Q");
        auto* bar = new wxMenuBar;
        bar->Append(menu, "&File");
        SetMenuBar(bar);
        auto* panel = new wxPanel(this);
        panel->SetBackgroundColour(*wxWHITE);
        Bind(
            wxEVT_MENU, [this](wxCommandEvent&) { Close(); }, wxID_EXIT);
    }
};

class MinimalApp : public wxApp {
public:
    bool OnInit() override {
        auto* frame = new MinimalFrame;
        frame->Show(true);
        if (argc > 1) {
            const int seconds = std::atoi(argv[1].mb_str());
            m_timer.Bind(wxEVT_TIMER, [frame](wxTimerEvent&) { frame->Close(); });
            m_timer.StartOnce(seconds * 1000);
        }
        return true;
    }

private:
    wxTimer m_timer;
};

}  // namespace

wxIMPLEMENT_APP(MinimalApp);
