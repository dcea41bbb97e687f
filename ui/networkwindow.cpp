/*
 * Runs the single network-diagnostics dialog. A timer fires every RefreshMs; on each tick a
 * finished background fetch is shown, and then the next fetch starts. A reading taken while the
 * engine is busy replaces nothing once a complete reading exists. Check compares the drop count
 * with its value at the previous check; when no reading has arrived yet, show runs the check as
 * soon as one does.
 */
#include "networkwindow.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/xrc/xmlres.h>

#include <utility>

#include "networkrows.h"
#include "zolt/networkchecks.h"

namespace vemba {

// Null while no window is open.
NetworkWindow* NetworkWindow::ms_window = nullptr;

// clang-format off
wxBEGIN_EVENT_TABLE(NetworkWindow, wxDialog)
    EVT_CLOSE(NetworkWindow::OnClose)
    EVT_BUTTON(XRCID("btnCheck"), NetworkWindow::OnCheck)
    EVT_BUTTON(wxID_CLOSE, NetworkWindow::OnCloseButton)
wxEND_EVENT_TABLE();
// clang-format on

NetworkWindow::NetworkWindow(wxWindow* parent, NetworkProbe& probe)
    : m_probe(probe), m_timer(this), m_busy(false), m_checkWanted(false) {
    wxXmlResource::Get()->LoadDialog(this, parent, "NetworkDialog");
    // Escape acts as the Close button.
    SetEscapeId(wxID_CLOSE);
    m_program = attachList("lstProgram", {{"What", 180}, {"Value", 460}});
    m_peers = attachList("lstPeers", {{"Nick", 120},
                                      {"Address", 110},
                                      {"Status", 150},
                                      {"First seen", 80},
                                      {"Last heard", 80},
                                      {"Datagrams", 80},
                                      {"Receipts", 70},
                                      {"Waiting", 60}});
    // Each list is created in code and placed where the resource has an unknown-control
    // placeholder.
    m_unlisted = attachList(
        "lstUnlisted", {{"Address", 120}, {"Last heard", 90}, {"Asked", 90}, {"Datagrams", 80}});
    m_findings = XRCCTRL(*this, "txtFindings", wxTextCtrl);
    GetSizer()->SetSizeHints(this);
    Bind(wxEVT_TIMER, &NetworkWindow::OnTimer, this, m_timer.GetId());
    // The first fetch starts at once rather than on the first tick.
    startFetch();
    m_timer.Start(RefreshMs);
}

NetworkWindow::~NetworkWindow() {
    // Also clears the pointer for a window deleted without going through Destroy.
    if (ms_window == this) ms_window = nullptr;
}

NetworkWindow* NetworkWindow::Open(wxWindow* parent, NetworkProbe& probe) {
    if (ms_window == nullptr) {
        ms_window = new NetworkWindow(parent, probe);
    }
    ms_window->Show(true);
    ms_window->Raise();
    return ms_window;
}

bool NetworkWindow::Destroy() {
    m_timer.Stop();
    // Cleared here, so an Open that follows at once creates a new window rather than reusing this
    // one.
    if (ms_window == this) ms_window = nullptr;
    return wxDialog::Destroy();
}

TextRowsList* NetworkWindow::attachList(const char* name,
                                        const std::vector<TextRowsList::Column>& columns) {
    auto* list = new TextRowsList(this, wxXmlResource::GetXRCID(name), columns);
    wxXmlResource::Get()->AttachUnknownControl(name, list, this);
    return list;
}

void NetworkWindow::startFetch() {
    NetworkProbe& probe = m_probe;
    // Read waits at most FetchWait (400 ms), less than RefreshMs (500 ms), so a fetch is usually
    // ready by the next tick.
    m_fetch = std::async(std::launch::async, [&probe] { return probe.Read(FetchWait); });
}

void NetworkWindow::OnTimer(wxTimerEvent&) {
    if (m_fetch.valid()) {
        if (m_fetch.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
            return;  // the engine is slow: one fetch at a time
        }
        // get() empties the future; startFetch then fills it again.
        show(m_fetch.get());
    }
    startFetch();
}

void NetworkWindow::show(const Reading& reading) {
    m_busy = reading.snapshot.RunState == zolt::Diagnostics::Busy;
    if (m_busy && m_latest) {
        // A busy reading that arrives before any complete one is still shown, since there is
        // nothing else to show.
        return;  // keep showing the last complete picture
    }
    if (!m_dropsBefore) {
        // The first reading's drop count becomes the baseline for the first Check.
        m_dropsBefore = reading.drops;
    }
    m_latest = reading;
    m_program->SetRows(networkrows::Program(reading.snapshot, reading.drops));
    m_peers->SetRows(networkrows::Peers(reading.snapshot));
    m_unlisted->SetRows(networkrows::Unlisted(reading.snapshot));
    if (m_checkWanted) {
        m_checkWanted = false;
        showFindings();
    }
}

void NetworkWindow::Check() {
    if (!m_latest) {
        m_checkWanted = true;
        m_findings->SetValue("Checking...");
        return;
    }
    showFindings();
}

void NetworkWindow::showFindings() {
    // A copy, so that marking it busy leaves m_latest unchanged.
    zolt::Diagnostics snapshot = m_latest->snapshot;
    if (m_busy) {
        snapshot.RunState = zolt::Diagnostics::Busy;
    }
    // Drops between the previous check (or the first reading) and now.
    const zolt::CheckHistory history{m_dropsBefore, m_latest->drops};
    m_findings->SetValue(networkrows::Findings(zolt::CheckNetwork(snapshot, history)));
    // The next Check counts its drops from this point.
    m_dropsBefore = m_latest->drops;
}

void NetworkWindow::OnCheck(wxCommandEvent&) {
    Check();
}

void NetworkWindow::OnCloseButton(wxCommandEvent&) {
    Destroy();
}

void NetworkWindow::OnClose(wxCloseEvent&) {
    // The close box and the Close button both stop the timer through Destroy.
    Destroy();
}

}  // namespace vemba
