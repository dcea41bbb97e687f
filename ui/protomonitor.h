#pragma once

#include <wx/checkbox.h>
#include <wx/confbase.h>
#include <wx/dialog.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include <cstddef>
#include <ctime>
#include <deque>
#include <optional>
#include <vector>

#include "batchedlog.h"
#include "capturebuffer.h"
#include "datagramtap.h"
#include "decodedlog.h"
#include "monitorflood.h"
#include "zolt/defs.h"

namespace vemba {

// The modeless window that logs the datagrams sent or received while it exists, as a
// header line and a coloured hex dump, and on a second page one decoded line each
// (DecodedLog). It keeps the datagrams themselves too (CaptureBuffer), which Save capture
// writes as a pcap file. At most one exists, reached through ms_window; closing it destroys
// it, its logs and its capture. The engine makes datagram events only while a monitor is open:
// the monitor asks for them when it opens and stops them when it closes.
//
// Whatever the traffic, the monitor keeps answering and its memory stays bounded: it draws
// in batches of at most FlushLines lines, skips datagrams it cannot draw in time (one line
// says how many) and keeps the last MaxLines lines of the log.
class ProtoMonitor : public wxDialog, public MonitorFlood {
public:
    enum DataType { Incoming = 0, Outgoing = 1 };

    // tap, which the monitor takes datagrams from and whose address and port a saved capture
    // names, outlives the monitor.
    ProtoMonitor(wxWindow* parent, DatagramTap& tap);
    ~ProtoMonitor() override;

    // The open monitor, or null. GUI thread only.
    static ProtoMonitor* ms_window;

    // The open command: creates the monitor unless one exists, then shows and raises it.
    static ProtoMonitor* Open(wxWindow* parent, DatagramTap& tap);
    // Opens the monitor when "/ProtoMonitor/OnStartup" is set.
    static void OpenIfConfigured(wxWindow* parent, wxConfigBase& config, DatagramTap& tap);
    // Logs a datagram in the open monitor; without one it is dropped.
    static void AppendIfOpen(const unsigned char* data, unsigned int len, DataType type,
                             zolt::HostId host);
    // Datagrams the program could not even hand to the open monitor: counted into its
    // "not shown" line.
    static void CountNotShownIfOpen(size_t count);
    // Destroys the open monitor, if any (deferred until the next idle time).
    static void DestroyIfOpen();

    // Closes the monitor for good at once: the datagrams waiting to be drawn are dropped
    // and ms_window no longer points to it; the window itself goes at the next idle time.
    bool Destroy() override;

    // Logs one whole datagram; host is its sender or destination (0: broadcast). Drawn at
    // once while the monitor is quiet, else with the next flush.
    void AppendData(const unsigned char* data, unsigned int len, DataType type, zolt::HostId host);
    // The name of the datagram's packet type, from its type byte; empty when unknown.
    static wxString GetPacketType(const unsigned char* data, unsigned int len);
    // The line that stands for count datagrams that were not drawn.
    static wxString NotShownLine(size_t count);

    // Writes the datagrams kept since the monitor opened to path as a pcap file and says
    // how it went in the monitor's status line. Save capture asks for the path first.
    void SaveCapture(const wxString& path);

private:
    struct Datagram {
        std::vector<unsigned char> bytes;
        DataType type;
        zolt::HostId host;
        std::time_t time;
    };
    // Text for the log, newlines included: a datagram's header, dump and empty line, or
    // the not-shown line. The dump is in colour, the rest in the header colour.
    using Block = BatchedLog::Entry;

    static size_t LinesFor(size_t len);
    static Block Render(const Datagram& datagram);
    static Block NotShownBlock(size_t count);
    static void AddHexDump(const unsigned char* data, size_t len, wxString& text);

    void ScheduleFlush();
    void OnFlushTimer(wxTimerEvent& event);
    void DrawPending();
    void DropOldest();
    void WriteBlocks(const std::deque<Block>& blocks);
    void ScrollToEnd();

    void KeepDatagram(const unsigned char* data, unsigned int len, DataType type,
                      zolt::HostId host);

    void OnSaveCapture(wxCommandEvent& event);
    void OnPeerFilter(wxCommandEvent& event);
    void OnTypeFilter(wxCommandEvent& event);
    void OnClose(wxCloseEvent& event);
    void OnAutoScroll(wxCommandEvent& event);
    void OnQuit(wxCommandEvent& event);

    wxTextCtrl* m_txtMonitor;             // child window, not owned
    wxCheckBox* m_chkAutoScroll;          // child window, not owned
    std::optional<BatchedLog> m_log;      // writes m_txtMonitor, from the constructor on
    wxStaticText* m_lblCaptureOutcome;    // child window, not owned
    std::optional<DecodedLog> m_decoded;  // writes the "txtDecoded" child, from the constructor on
    DatagramTap& m_tap;
    CaptureBuffer m_capture;
    bool m_autoScroll;
    bool m_closed;  // Destroy was called: nothing more is logged

    wxTimer m_flushTimer;
    std::deque<Datagram> m_pending;  // at most MaxPending
    size_t m_pendingLines;           // the lines they will take
    size_t m_notShown;               // datagrams skipped since the last not-shown line
    int m_directLeft;

    wxDECLARE_EVENT_TABLE();
};

}  // namespace vemba
