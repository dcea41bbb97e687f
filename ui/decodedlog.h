#pragma once

#include <wx/string.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include <cstddef>
#include <ctime>
#include <deque>
#include <map>
#include <vector>

#include "batchedlog.h"
#include "monitorflood.h"
#include "zolt/datagramfields.h"
#include "zolt/defs.h"

namespace vemba {

// The protocol monitor's decoded view: one line per datagram (time, direction, address,
// type, flags, size, then its fields as zolt::DecodeDatagram reads them), filtered by peer
// and by type. Under a flood it behaves as the hex view does: lines are drawn in batches,
// a backlog beyond a few batches is skipped and counted in one line, and both the control
// and the lines kept for changing the filter are bounded.
class DecodedLog : public MonitorFlood {
public:
    enum class Direction { In, Out };

    // Decoded lines kept to be shown again under another filter.
    static constexpr size_t MaxKept = 5000;
    // Peer text longer than this is cut, so that one line stays readable and small.
    static constexpr size_t MaxTextChars = 160;
    // Nicks remembered from announcements, for the peer filter.
    static constexpr size_t MaxNicks = 4096;

    // One decoded datagram as shown.
    struct Line {
        zolt::HostId host;
        wxString type;
        wxString text;
    };

    // control is not owned and outlives the log.
    explicit DecodedLog(wxTextCtrl& control);

    // Logs a datagram; host is its sender or destination (0: all peers).
    void Add(Direction direction, zolt::HostId host, const unsigned char* data, size_t size,
             std::time_t time);
    // Datagrams that never reached the monitor: counted into the "not shown" line.
    void CountNotShown(size_t count);
    // Shows only datagrams whose address or peer's nick contains text (any case); empty: all.
    void SetPeerFilter(const wxString& text);
    // Shows only datagrams of this type ("STATUS"); empty: all.
    void SetTypeFilter(const wxString& type);
    void SetAutoScroll(bool on);
    // Drops what waits and draws nothing more.
    void Stop();

    // The line of one datagram, without the newline.
    static wxString Format(Direction direction, zolt::HostId host,
                           const zolt::DecodedDatagram& decoded, std::time_t time);
    static wxString NotShownLine(size_t count);

private:
    struct Datagram {
        std::vector<unsigned char> bytes;
        Direction direction;
        zolt::HostId host;
        std::time_t time;
    };
    class FlushTimer : public wxTimer {
    public:
        explicit FlushTimer(DecodedLog& log) : m_log(log) {}
        void Notify() override { m_log.OnFlush(); }

    private:
        DecodedLog& m_log;
    };

    void OnFlush();
    void DrawPending();
    Line Decode(const Datagram& datagram);
    bool Matches(const Line& line) const;
    void Redraw();
    void Write(const std::deque<BatchedLog::Entry>& entries);
    static BatchedLog::Entry EntryOf(const wxString& text);

    wxTextCtrl& m_control;
    BatchedLog m_log;
    FlushTimer m_timer;
    std::deque<Datagram> m_pending;  // at most MaxPending
    std::deque<Line> m_kept;         // at most MaxKept, the newest
    std::map<zolt::HostId, wxString> m_nicks;
    wxString m_peerFilter;  // lower case
    wxString m_typeFilter;
    size_t m_notShown = 0;
    int m_directLeft = DirectDatagrams;
    bool m_autoScroll = true;
    bool m_stopped = false;
};

}  // namespace vemba
