#pragma once

#include <wx/checkbox.h>
#include <wx/confbase.h>
#include <wx/dialog.h>
#include <wx/textctrl.h>

#include "zolt/defs.h"

namespace vemba {

// The modeless window that logs every datagram sent or received while it exists, as a
// header line and a coloured hex dump. At most one exists, reached through ms_window;
// closing it destroys it and its log.
class ProtoMonitor : public wxDialog {
public:
    enum DataType { Incoming = 0, Outgoing = 1 };

    explicit ProtoMonitor(wxWindow* parent);
    ~ProtoMonitor() override;

    // The open monitor, or null. GUI thread only.
    static ProtoMonitor* ms_window;

    // The open command: creates the monitor unless one exists, then shows and raises it.
    static ProtoMonitor* Open(wxWindow* parent);
    // Opens the monitor when "/ProtoMonitor/OnStartup" is set.
    static void OpenIfConfigured(wxWindow* parent, wxConfigBase& config);
    // Logs a datagram in the open monitor; without one it is dropped.
    static void AppendIfOpen(const unsigned char* data, unsigned int len, DataType type,
                             zolt::HostId host);
    // Destroys the open monitor, if any (deferred until the next idle time).
    static void DestroyIfOpen();

    // Logs one whole datagram; host is its sender or destination (0: broadcast).
    void AppendData(const unsigned char* data, unsigned int len, DataType type, zolt::HostId host);
    // The name of the datagram's packet type, from its type byte; empty when unknown.
    static wxString GetPacketType(const unsigned char* data, unsigned int len);

private:
    void AddHexDump(const unsigned char* data, unsigned int len);
    void AppendToLog(const wxString& text);
    void SetTextColour(const wxColour& colour);
    void ScrollToEnd();

    void OnClose(wxCloseEvent& event);
    void OnAutoScroll(wxCommandEvent& event);
    void OnQuit(wxCommandEvent& event);

    wxTextCtrl* m_txtMonitor;     // child window, not owned
    wxCheckBox* m_chkAutoScroll;  // child window, not owned
    bool m_autoScroll;

    wxDECLARE_EVENT_TABLE();
};

}  // namespace vemba
