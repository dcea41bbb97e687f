#include "protomonitor.h"

#include <wx/datetime.h>
#include <wx/font.h>
#include <wx/gdicmn.h>
#include <wx/xrc/xmlres.h>

#include "hexdump.h"
#include "zolt/packet.h"

namespace vemba {

namespace {

const char* const PacketNames[] = {"INIT", "BYE", "PING", "STATUS", "MESSAGE", "COMMAND"};

const wxColour& HeaderColour() {
    return *wxStockGDI::GetColour(wxStockGDI::COLOUR_LIGHTGREY);
}

const wxColour& DumpColour(ProtoMonitor::DataType type) {
    return *wxStockGDI::GetColour(type == ProtoMonitor::Incoming ? wxStockGDI::COLOUR_GREEN
                                                                 : wxStockGDI::COLOUR_RED);
}

const char* HeaderFormat(ProtoMonitor::DataType type) {
    return type == ProtoMonitor::Incoming ? "%s Incoming data from %s (packet %s):\n"
                                          : "%s Outgoing data to %s (packet %s):\n";
}

}  // namespace

ProtoMonitor* ProtoMonitor::ms_window = nullptr;

// clang-format off
wxBEGIN_EVENT_TABLE(ProtoMonitor, wxDialog)
    EVT_CLOSE(ProtoMonitor::OnClose)
    EVT_CHECKBOX(XRCID("chkAutoScroll"), ProtoMonitor::OnAutoScroll)
    EVT_BUTTON(wxID_EXIT, ProtoMonitor::OnQuit)
wxEND_EVENT_TABLE();
// clang-format on

ProtoMonitor::ProtoMonitor(wxWindow* parent) : m_autoScroll(true) {
    wxXmlResource::Get()->LoadDialog(this, parent, "ProtoMonitorDialog");
    m_txtMonitor = static_cast<wxTextCtrl*>(FindWindow(XRCID("txtMonitor")));
    m_chkAutoScroll = static_cast<wxCheckBox*>(FindWindow(XRCID("chkAutoScroll")));

    const wxFont font(9, wxFONTFAMILY_SCRIPT, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL, false,
                      "Courier New", wxFONTENCODING_DEFAULT);
    const wxColour& black = *wxStockGDI::GetColour(wxStockGDI::COLOUR_BLACK);
    m_txtMonitor->SetDefaultStyle(wxTextAttr(HeaderColour(), black, font));
    m_txtMonitor->SetBackgroundColour(black);
}

ProtoMonitor::~ProtoMonitor() {
    ms_window = nullptr;
}

ProtoMonitor* ProtoMonitor::Open(wxWindow* parent) {
    if (ms_window == nullptr) {
        ms_window = new ProtoMonitor(parent);
    }
    ms_window->Show(true);
    ms_window->Raise();
    return ms_window;
}

void ProtoMonitor::OpenIfConfigured(wxWindow* parent, wxConfigBase& config) {
    if (config.ReadLong("/ProtoMonitor/OnStartup", 0) != 0) {
        Open(parent);
    }
}

void ProtoMonitor::AppendIfOpen(const unsigned char* data, unsigned int len, DataType type,
                                zolt::HostId host) {
    if (ms_window != nullptr) {
        ms_window->AppendData(data, len, type, host);
    }
}

void ProtoMonitor::DestroyIfOpen() {
    if (ms_window != nullptr) {
        ms_window->Destroy();
    }
}

void ProtoMonitor::AppendData(const unsigned char* data, unsigned int len, DataType type,
                              zolt::HostId host) {
    SetTextColour(HeaderColour());
    AppendToLog(wxString::Format(HeaderFormat(type), wxDateTime::Now().Format("%X"),
                                 wxString(zolt::HostIdToString(host)), GetPacketType(data, len)));
    SetTextColour(DumpColour(type));
    AddHexDump(data, len);
    AppendToLog("\n");
    SetTextColour(HeaderColour());
    if (m_autoScroll) {
        ScrollToEnd();
    }
}

wxString ProtoMonitor::GetPacketType(const unsigned char* data, unsigned int len) {
    if (len <= zolt::kTypeOffset) {
        return wxString();
    }
    const unsigned char type = data[zolt::kTypeOffset];
    return type < WXSIZEOF(PacketNames) ? wxString(PacketNames[type]) : wxString();
}

void ProtoMonitor::AddHexDump(const unsigned char* data, unsigned int len) {
    char line[DumpLineLength];
    for (size_t offset = 0; offset < len; offset += DumpBytesPerLine) {
        FormatDumpLine(data, len, offset, line);
        AppendToLog(wxString(line, wxConvLibc, DumpLineLength));
    }
}

// Writes text at the end of the log without moving the view there. AppendText on GTK
// scrolls the new end into view every time, which would make switching auto-scroll off
// useless; the toolkit still follows the end while the view is at the very bottom.
void ProtoMonitor::AppendToLog(const wxString& text) {
    const long end = m_txtMonitor->GetLastPosition();
    m_txtMonitor->SetSelection(end, end);
    m_txtMonitor->WriteText(text);
}

// Only the text colour changes: the toolkit merges a partial style into the default
// style, so the log's font and black background stay.
void ProtoMonitor::SetTextColour(const wxColour& colour) {
    m_txtMonitor->SetDefaultStyle(wxTextAttr(colour, wxNullColour, wxNullFont));
}

// Shows the end of the log. The control lays text out lazily, so its scroll range can lag
// behind the text just written; showing the last position waits for the layout.
void ProtoMonitor::ScrollToEnd() {
    m_txtMonitor->ShowPosition(m_txtMonitor->GetLastPosition());
}

void ProtoMonitor::OnClose(wxCloseEvent&) {
    Destroy();
}

void ProtoMonitor::OnAutoScroll(wxCommandEvent& event) {
    m_autoScroll = event.IsChecked();
    if (m_autoScroll) {
        ScrollToEnd();
    }
}

void ProtoMonitor::OnQuit(wxCommandEvent&) {
    Destroy();
}

}  // namespace vemba
