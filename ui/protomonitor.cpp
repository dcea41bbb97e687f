#include "protomonitor.h"

#include <wx/choice.h>
#include <wx/datetime.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/font.h>
#include <wx/gdicmn.h>
#include <wx/xrc/xmlres.h>

#include <chrono>
#include <utility>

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
    EVT_BUTTON(XRCID("btnSaveCapture"), ProtoMonitor::OnSaveCapture)
    EVT_TEXT(XRCID("txtPeerFilter"), ProtoMonitor::OnPeerFilter)
    EVT_CHOICE(XRCID("choTypeFilter"), ProtoMonitor::OnTypeFilter)
    EVT_BUTTON(wxID_EXIT, ProtoMonitor::OnQuit)
wxEND_EVENT_TABLE();
// clang-format on

ProtoMonitor::ProtoMonitor(wxWindow* parent, DatagramTap& tap)
    : m_tap(tap),
      m_autoScroll(true),
      m_closed(false),
      m_flushTimer(this),
      m_pendingLines(0),
      m_notShown(0),
      m_directLeft(DirectDatagrams) {
    wxXmlResource::Get()->LoadDialog(this, parent, "ProtoMonitorDialog");
    // Escape presses Close, as in any dialog (the toolkit looks for Cancel or OK otherwise).
    SetEscapeId(wxID_EXIT);
    m_txtMonitor = XRCCTRL(*this, "txtMonitor", wxTextCtrl);
    m_chkAutoScroll = XRCCTRL(*this, "chkAutoScroll", wxCheckBox);

    const wxFont font(9, wxFONTFAMILY_SCRIPT, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL, false,
                      "Courier New", wxFONTENCODING_DEFAULT);
    const wxColour& black = *wxStockGDI::GetColour(wxStockGDI::COLOUR_BLACK);
    m_txtMonitor->SetDefaultStyle(wxTextAttr(HeaderColour(), black, font));
    m_txtMonitor->SetBackgroundColour(black);
    // A datagram counts with its lines, and so does text written elsewhere.
    m_log.emplace(*m_txtMonitor, MaxLines, TrimLines, BatchedLog::ForeignText::ItsLines);
    m_lblCaptureOutcome = XRCCTRL(*this, "lblCaptureOutcome", wxStaticText);
    auto* decoded = XRCCTRL(*this, "txtDecoded", wxTextCtrl);
    decoded->SetFont(wxFont(wxFontInfo(9).Family(wxFONTFAMILY_TELETYPE)));
    m_decoded.emplace(*decoded);
    Bind(wxEVT_TIMER, &ProtoMonitor::OnFlushTimer, this, m_flushTimer.GetId());
    m_tap.SetDatagramsWanted(true);
}

ProtoMonitor::~ProtoMonitor() {
    if (ms_window == this) ms_window = nullptr;
}

ProtoMonitor* ProtoMonitor::Open(wxWindow* parent, DatagramTap& tap) {
    if (ms_window == nullptr) {
        ms_window = new ProtoMonitor(parent, tap);
    }
    ms_window->Show(true);
    ms_window->Raise();
    return ms_window;
}

void ProtoMonitor::OpenIfConfigured(wxWindow* parent, wxConfigBase& config, DatagramTap& tap) {
    if (config.ReadLong("/ProtoMonitor/OnStartup", 0) != 0) {
        Open(parent, tap);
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

// No work is left behind that would keep the event loop busy once the window is closed.
bool ProtoMonitor::Destroy() {
    // The datagrams stop from the engine's next one on.
    if (!m_closed) m_tap.SetDatagramsWanted(false);
    m_closed = true;
    m_flushTimer.Stop();
    std::deque<Datagram>().swap(m_pending);
    m_pendingLines = 0;
    m_decoded->Stop();
    m_capture.Clear();
    if (ms_window == this) ms_window = nullptr;
    return wxDialog::Destroy();
}

void ProtoMonitor::AppendData(const unsigned char* data, unsigned int len, DataType type,
                              zolt::HostId host) {
    if (m_closed) return;
    KeepDatagram(data, len, type, host);
    m_pending.push_back(
        Datagram{std::vector<unsigned char>(data, data + len), type, host, std::time(nullptr)});
    m_pendingLines += LinesFor(len);
    if (m_pending.size() > MaxPending) DropOldest();
    if (m_directLeft > 0 && m_pending.size() == 1 && m_notShown == 0) {
        --m_directLeft;
        DrawPending();
    }
    ScheduleFlush();
}

void ProtoMonitor::CountNotShownIfOpen(size_t count) {
    if (ms_window == nullptr || ms_window->m_closed || count == 0) return;
    ms_window->m_notShown += count;
    ms_window->ScheduleFlush();
    ms_window->m_decoded->CountNotShown(count);
    ms_window->m_capture.CountMissed(count);
}

// The decoded view and the capture get every datagram the hex view gets.
void ProtoMonitor::KeepDatagram(const unsigned char* data, unsigned int len, DataType type,
                                zolt::HostId host) {
    const bool in = type == Incoming;
    m_decoded->Add(in ? DecodedLog::Direction::In : DecodedLog::Direction::Out, host, data, len,
                   std::time(nullptr));
    m_capture.Add(in ? CaptureBuffer::Direction::In : CaptureBuffer::Direction::Out, host, data,
                  len, std::chrono::system_clock::now());
}

// The own address and port are the engine's: the address once its own announcement came
// back (0.0.0.0 before), the port it is bound to, which is every peer's too.
void ProtoMonitor::SaveCapture(const wxString& path) {
    const CaptureBuffer::Outcome outcome =
        m_capture.Save(path.utf8_string(), m_tap.OwnHost(), m_tap.Port());
    m_lblCaptureOutcome->SetLabelText(wxString::FromUTF8(outcome.Text()));
    m_lblCaptureOutcome->SetToolTip(m_lblCaptureOutcome->GetLabelText());
}

wxString ProtoMonitor::GetPacketType(const unsigned char* data, unsigned int len) {
    if (len <= zolt::kTypeOffset) {
        return wxString();
    }
    const unsigned char type = data[zolt::kTypeOffset];
    return type < WXSIZEOF(PacketNames) ? wxString(PacketNames[type]) : wxString();
}

wxString ProtoMonitor::NotShownLine(size_t count) {
    wxString line = wxString::FromUTF8("\xE2\x80\xA6 ");
    line << count << (count == 1 ? " datagram" : " datagrams")
         << " not shown (too fast to display)";
    return line;
}

// The header, a dump line per 16 bytes and the empty line.
size_t ProtoMonitor::LinesFor(size_t len) {
    return 2 + (len + DumpBytesPerLine - 1) / DumpBytesPerLine;
}

ProtoMonitor::Block ProtoMonitor::Render(const Datagram& datagram) {
    const unsigned char* data = datagram.bytes.data();
    const size_t len = datagram.bytes.size();
    Block block;
    block.text =
        wxString::Format(HeaderFormat(datagram.type), wxDateTime(datagram.time).Format("%X"),
                         wxString(zolt::HostIdToString(datagram.host)),
                         GetPacketType(data, static_cast<unsigned int>(len)));
    const size_t dump = block.text.length();
    AddHexDump(data, len, block.text);
    block.text += "\n";
    block.spans[block.spanCount++] =
        BatchedLog::Span{dump, block.text.length(), DumpColour(datagram.type)};
    block.lines = LinesFor(len);
    return block;
}

ProtoMonitor::Block ProtoMonitor::NotShownBlock(size_t count) {
    Block block;
    block.text = NotShownLine(count) + "\n\n";
    block.lines = 2;
    return block;
}

void ProtoMonitor::AddHexDump(const unsigned char* data, size_t len, wxString& text) {
    char line[DumpLineLength];
    for (size_t offset = 0; offset < len; offset += DumpBytesPerLine) {
        FormatDumpLine(data, len, offset, line);
        text += wxString::FromAscii(line, DumpLineLength);
    }
}

void ProtoMonitor::ScheduleFlush() {
    if (!m_flushTimer.IsRunning()) m_flushTimer.StartOnce(FlushMs);
}

// Draws what waits; a whole interval without anything to draw makes the monitor quiet
// again, so that the next datagrams appear at once.
void ProtoMonitor::OnFlushTimer(wxTimerEvent&) {
    if (m_pending.empty() && m_notShown == 0) {
        m_directLeft = DirectDatagrams;
        return;
    }
    DrawPending();
    ScheduleFlush();
}

// Draws at most FlushLines lines of the oldest datagrams. A backlog beyond what a few
// flushes can draw is not drawn at all but counted: unlike a log kept whole, this keeps
// the window answering and the log close to the traffic whatever arrives.
void ProtoMonitor::DrawPending() {
    while (m_pendingLines > BacklogLines) DropOldest();
    std::deque<Block> blocks;
    if (m_notShown > 0) {
        blocks.push_back(NotShownBlock(m_notShown));
        m_notShown = 0;
    }
    size_t lines = 0;
    while (!m_pending.empty()) {
        const size_t next = LinesFor(m_pending.front().bytes.size());
        if (lines > 0 && lines + next > FlushLines) break;
        blocks.push_back(Render(m_pending.front()));
        lines += next;
        m_pendingLines -= next;
        m_pending.pop_front();
    }
    if (!blocks.empty()) WriteBlocks(blocks);
}

void ProtoMonitor::DropOldest() {
    m_pendingLines -= LinesFor(m_pending.front().bytes.size());
    m_pending.pop_front();
    ++m_notShown;
}

void ProtoMonitor::WriteBlocks(const std::deque<Block>& blocks) {
    m_log->Write(blocks);
    if (m_autoScroll) {
        ScrollToEnd();
    }
}

// Shows the end of the log. The control lays text out lazily, so its scroll range can lag
// behind the text just written; showing the last position waits for the layout.
void ProtoMonitor::ScrollToEnd() {
    m_txtMonitor->ShowPosition(m_txtMonitor->GetLastPosition());
}

void ProtoMonitor::OnSaveCapture(wxCommandEvent&) {
    wxFileDialog dialog(this, "Save capture", wxString(), "dravik-capture.pcap",
                        "Capture files (*.pcap)|*.pcap|All files (*)|*",
                        wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (dialog.ShowModal() != wxID_OK) return;
    // The folder and the name, not GetPath: the toolkit's chooser gives no path while it
    // was never shown, as when a test answers the dialog.
    SaveCapture(wxFileName(dialog.GetDirectory(), dialog.GetFilename()).GetFullPath());
}

void ProtoMonitor::OnPeerFilter(wxCommandEvent& event) {
    m_decoded->SetPeerFilter(event.GetString());
}

void ProtoMonitor::OnTypeFilter(wxCommandEvent& event) {
    // The first entry shows all types; the others are type names.
    m_decoded->SetTypeFilter(event.GetSelection() > 0 ? event.GetString() : wxString());
}

void ProtoMonitor::OnClose(wxCloseEvent&) {
    Destroy();
}

void ProtoMonitor::OnAutoScroll(wxCommandEvent& event) {
    m_autoScroll = event.IsChecked();
    m_decoded->SetAutoScroll(m_autoScroll);
    if (m_autoScroll) {
        ScrollToEnd();
    }
}

void ProtoMonitor::OnQuit(wxCommandEvent&) {
    Destroy();
}

}  // namespace vemba
