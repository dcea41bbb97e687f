#include "protomonitor.h"

#include <wx/datetime.h>
#include <wx/font.h>
#include <wx/gdicmn.h>
#include <wx/xrc/xmlres.h>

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
    EVT_BUTTON(wxID_EXIT, ProtoMonitor::OnQuit)
wxEND_EVENT_TABLE();
// clang-format on

ProtoMonitor::ProtoMonitor(wxWindow* parent)
    : m_autoScroll(true),
      m_closed(false),
      m_flushTimer(this),
      m_pendingLines(0),
      m_notShown(0),
      m_directLeft(DirectDatagrams),
      m_shownChars(0),
      m_shownLines(0) {
    wxXmlResource::Get()->LoadDialog(this, parent, "ProtoMonitorDialog");
    m_txtMonitor = static_cast<wxTextCtrl*>(FindWindow(XRCID("txtMonitor")));
    m_chkAutoScroll = static_cast<wxCheckBox*>(FindWindow(XRCID("chkAutoScroll")));

    const wxFont font(9, wxFONTFAMILY_SCRIPT, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL, false,
                      "Courier New", wxFONTENCODING_DEFAULT);
    const wxColour& black = *wxStockGDI::GetColour(wxStockGDI::COLOUR_BLACK);
    m_txtMonitor->SetDefaultStyle(wxTextAttr(HeaderColour(), black, font));
    m_txtMonitor->SetBackgroundColour(black);
    Bind(wxEVT_TIMER, &ProtoMonitor::OnFlushTimer, this, m_flushTimer.GetId());
}

ProtoMonitor::~ProtoMonitor() {
    if (ms_window == this) ms_window = nullptr;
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

// No work is left behind that would keep the event loop busy once the window is closed.
bool ProtoMonitor::Destroy() {
    m_closed = true;
    m_flushTimer.Stop();
    std::deque<Datagram>().swap(m_pending);
    m_pendingLines = 0;
    if (ms_window == this) ms_window = nullptr;
    return wxDialog::Destroy();
}

void ProtoMonitor::AppendData(const unsigned char* data, unsigned int len, DataType type,
                              zolt::HostId host) {
    if (m_closed) return;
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
    block.colouredFrom = block.text.length();
    AddHexDump(data, len, block.text);
    block.text += "\n";
    block.colouredTo = block.text.length();
    block.colour = DumpColour(datagram.type);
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
    std::vector<Block> blocks;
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

void ProtoMonitor::WriteBlocks(const std::vector<Block>& blocks) {
    size_t lines = 0;
    size_t length = 0;
    for (const Block& block : blocks) {
        lines += block.lines;
        length += block.text.length();
    }
    long selectedFrom = 0;
    long selectedTo = 0;
    m_txtMonitor->GetSelection(&selectedFrom, &selectedTo);
    SyncShown();
    const long removed = TrimFor(lines);

    wxString batch;
    batch.reserve(length);
    for (const Block& block : blocks) batch += block.text;
    const long start = m_txtMonitor->GetLastPosition();
    AppendToLog(batch);
    // The dump colours, only when the control took the text as it is (their offsets rely
    // on it).
    if (m_txtMonitor->GetLastPosition() == start + static_cast<long>(length)) {
        ColourBlocks(blocks, start);
        for (const Block& block : blocks) {
            m_shown.push_back(Shown{static_cast<long>(block.text.length()), block.lines});
            m_shownChars += m_shown.back().chars;
            m_shownLines += block.lines;
        }
    }

    if (selectedFrom != selectedTo && selectedFrom >= removed) {
        m_txtMonitor->SetSelection(selectedFrom - removed, selectedTo - removed);
    }
    if (m_autoScroll) {
        ScrollToEnd();
    }
}

// Last block first: styling a range makes the control look for the next change of style
// after it, which is near once the blocks after it are styled but at the end of the batch
// otherwise, so that first-to-last would cost the square of the batch's length. Only the
// text colour changes: the log's font and black background stay.
void ProtoMonitor::ColourBlocks(const std::vector<Block>& blocks, long start) {
    long end = start;
    for (const Block& block : blocks) end += static_cast<long>(block.text.length());
    for (auto block = blocks.rbegin(); block != blocks.rend(); ++block) {
        const long at = end - static_cast<long>(block->text.length());
        if (block->colouredTo > block->colouredFrom) {
            m_txtMonitor->SetStyle(at + static_cast<long>(block->colouredFrom),
                                   at + static_cast<long>(block->colouredTo),
                                   wxTextAttr(block->colour, wxNullColour, wxNullFont));
        }
        end = at;
    }
}

// Unlike a log kept whole, the oldest datagrams go so that the log's memory and the
// control's work stay bounded; they go in one removal of at least TrimLines lines, so that
// steady traffic costs a removal only now and then.
long ProtoMonitor::TrimFor(size_t lines) {
    if (m_shownLines + lines <= MaxLines) return 0;
    long chars = 0;
    size_t removedLines = 0;
    while (!m_shown.empty() && (m_shownLines + lines > MaxLines || removedLines < TrimLines)) {
        chars += m_shown.front().chars;
        removedLines += m_shown.front().lines;
        m_shownLines -= m_shown.front().lines;
        m_shown.pop_front();
    }
    m_txtMonitor->Remove(0, chars);
    m_shownChars -= chars;
    return chars;
}

// Text the monitor did not write counts as one block.
void ProtoMonitor::SyncShown() {
    const long length = m_txtMonitor->GetLastPosition();
    if (length == m_shownChars) return;
    m_shown.clear();
    m_shownChars = length;
    m_shownLines = length > 0 ? static_cast<size_t>(m_txtMonitor->GetNumberOfLines()) : 0;
    if (length > 0) m_shown.push_back(Shown{length, m_shownLines});
}

// Writes text at the end of the log without moving the view there. AppendText on GTK
// scrolls the new end into view every time, which would make switching auto-scroll off
// useless; the toolkit still follows the end while the view is at the very bottom.
void ProtoMonitor::AppendToLog(const wxString& text) {
    const long end = m_txtMonitor->GetLastPosition();
    m_txtMonitor->SetSelection(end, end);
    m_txtMonitor->WriteText(text);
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
