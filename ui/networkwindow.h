#pragma once

#include <wx/dialog.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include <chrono>
#include <cstdint>
#include <future>
#include <optional>

#include "networkprobe.h"
#include "textrowslist.h"
#include "zolt/diagnostics.h"

namespace vemba {

// The modeless "Network diagnostics" window: what the engine knows about its network (this
// program and its LANs, the peers, the senders not listed), refreshed a few times a second
// while it is open, and a Check button that says in words what looks wrong and what to do.
// At most one exists, reached through ms_window. Snapshots are fetched off the GUI thread,
// one at a time, so that a busy engine never freezes the window; nothing is fetched once it
// is closed.
class NetworkWindow : public wxDialog {
public:
    static constexpr int RefreshMs = 500;
    // How long a fetch waits for the engine's loop before it reports it busy.
    static constexpr std::chrono::milliseconds FetchWait{400};

    // probe outlives the window.
    NetworkWindow(wxWindow* parent, NetworkProbe& probe);
    ~NetworkWindow() override;

    // The open window, or null. GUI thread only.
    static NetworkWindow* ms_window;

    // The open command: creates the window unless one exists, then shows and raises it.
    static NetworkWindow* Open(wxWindow* parent, NetworkProbe& probe);

    // Stops refreshing at once; the window itself goes at the next idle time.
    bool Destroy() override;

    // Checks the latest snapshot and shows the findings; with none yet, as soon as it comes.
    void Check();

    const TextRowsList& ProgramList() const { return *m_program; }
    const TextRowsList& PeerList() const { return *m_peers; }
    const TextRowsList& UnlistedList() const { return *m_unlisted; }
    wxString FindingsText() const { return m_findings->GetValue(); }

private:
    using Reading = NetworkProbe::Reading;

    TextRowsList* attachList(const char* name, const std::vector<TextRowsList::Column>& columns);
    void startFetch();
    void show(const Reading& reading);
    void showFindings();

    void OnTimer(wxTimerEvent& event);
    void OnCheck(wxCommandEvent& event);
    void OnCloseButton(wxCommandEvent& event);
    void OnClose(wxCloseEvent& event);

    NetworkProbe& m_probe;
    TextRowsList* m_program;  // child windows, not owned
    TextRowsList* m_peers;
    TextRowsList* m_unlisted;
    wxTextCtrl* m_findings;
    wxTimer m_timer;
    std::future<Reading> m_fetch;           // the fetch under way, if any
    std::optional<Reading> m_latest;        // the latest complete reading
    bool m_busy;                            // the latest fetch found the engine not answering
    std::optional<uint64_t> m_dropsBefore;  // at the previous check, or the first reading
    bool m_checkWanted;                     // Check was asked for before any reading came

    wxDECLARE_EVENT_TABLE();
};

}  // namespace vemba
