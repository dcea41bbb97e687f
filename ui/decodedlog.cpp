/*
 * Turns raw datagrams into one text line each and writes them to the text control through
 * BatchedLog, in batches paced by a one-shot timer. Add queues the bytes in m_pending, dropping
 * and counting the oldest past MaxPending; while m_directLeft lasts and nothing else waits, a
 * datagram is drawn at once. Otherwise OnFlush drains FlushLines per tick until a tick finds
 * nothing, which restores the direct allowance. Each decoded line also goes to m_kept, so a filter
 * change redraws from it, and incoming INIT announcements fill m_nicks for the peer filter.
 */
#include "decodedlog.h"

#include <wx/datetime.h>

#include "showntext.h"
#include "textconv.h"

namespace vemba {
namespace {

// Peer text quoted on one line: quotes, backslashes and control characters escaped, cut to
// MaxTextChars.
wxString Quoted(const std::string& bytes) {
    const wxString text = FromEngineText(bytes);
    wxString out = "\"";
    size_t shown = 0;
    // shown counts characters of the converted text, not bytes: with MaxTextChars 160, a
    // 160-character text ends the loop whole, while a 161-character one gets the marker in place
    // of its last character.
    for (wxString::const_iterator it = text.begin(); it != text.end(); ++it, ++shown) {
        if (shown == DecodedLog::MaxTextChars) {
            out += wxString::FromUTF8("\xE2\x80\xA6");
            break;
        }
        const wxUniChar c = *it;
        // Quote and backslash are escaped before anything else, so a peer's literal backslash
        // followed by n reads differently from an escaped newline.
        if (c == '"' || c == '\\') {
            out << '\\' << c;
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c.GetValue() < 0x20 || c.GetValue() == 0x7F ||
                   (c.GetValue() >= 0x80 && c.GetValue() < 0xA0)) {
            out += wxString::Format("\\x%02x", static_cast<unsigned>(c.GetValue()));
        } else {
            out += c;
        }
    }
    // Bidirectional controls and line separators are no escapes of their own.
    return ShownLine(out + "\"");
}

wxString FlagsText(unsigned flags) {
    wxString text;
    for (const std::string& name : zolt::PacketFlagNames(flags)) {
        text << (text.empty() ? "" : ",") << name;
    }
    // A datagram with no flags shows flags=- rather than an empty value.
    return text.empty() ? wxString("-") : text;
}

}  // namespace

DecodedLog::DecodedLog(wxTextCtrl& control)
    : m_control(control),
      m_log(control, MaxLines, TrimLines, BatchedLog::ForeignText::OneLine),
      m_timer(*this) {}

wxString DecodedLog::Format(Direction direction, zolt::HostId host,
                            const zolt::DecodedDatagram& decoded, std::time_t time) {
    const wxString address = host == 0 ? wxString("all") : wxString(zolt::HostIdToString(host));
    // Direction and address are padded to fixed widths so that the columns line up from line to
    // line.
    wxString line =
        wxString::Format("%s %-3s %-15s %-7s flags=%s size=%zu", wxDateTime(time).Format("%X"),
                         direction == Direction::In ? "in" : "out", address, wxString(decoded.type),
                         FlagsText(decoded.flags), decoded.size);
    for (const zolt::DatagramField& field : decoded.fields) {
        line << ' ' << field.name << '='
             << (field.kind == zolt::DatagramField::Kind::Text ? Quoted(field.value)
                                                               : wxString(field.value));
    }
    if (decoded.malformed) {
        line << " problem=" << decoded.problem;
    }
    return line;
}

wxString DecodedLog::NotShownLine(size_t count) {
    wxString line = wxString::FromUTF8("\xE2\x80\xA6 ");
    line << count << (count == 1 ? " datagram" : " datagrams")
         << " not shown (too fast to display)";
    return line;
}

void DecodedLog::Add(Direction direction, zolt::HostId host, const unsigned char* data, size_t size,
                     std::time_t time) {
    if (m_stopped) return;
    m_pending.push_back(
        Datagram{std::vector<unsigned char>(data, data + size), direction, host, time});
    // The oldest datagram goes first, and the not-shown line counts it.
    if (m_pending.size() > MaxPending) {
        m_pending.pop_front();
        ++m_notShown;
    }
    // Drawn at once only when it is alone in the queue and no count is owed, so lines keep their
    // order and the count line never follows newer lines.
    if (m_directLeft > 0 && m_pending.size() == 1 && m_notShown == 0) {
        --m_directLeft;
        DrawPending();
    }
    // Not restarted while running, so a steady flood cannot keep postponing the flush.
    if (!m_timer.IsRunning()) m_timer.StartOnce(FlushMs);
}

void DecodedLog::CountNotShown(size_t count) {
    if (m_stopped || count == 0) return;
    m_notShown += count;
    if (!m_timer.IsRunning()) m_timer.StartOnce(FlushMs);
}

void DecodedLog::SetPeerFilter(const wxString& text) {
    m_peerFilter = text.Lower();
    Redraw();
}

void DecodedLog::SetTypeFilter(const wxString& type) {
    m_typeFilter = type;
    Redraw();
}

void DecodedLog::SetAutoScroll(bool on) {
    m_autoScroll = on;
    if (on) m_control.ShowPosition(m_control.GetLastPosition());
}

void DecodedLog::Stop() {
    m_stopped = true;
    m_timer.Stop();
    // Swapping with empty deques frees their memory, not just their elements.
    std::deque<Datagram>().swap(m_pending);
    std::deque<Line>().swap(m_kept);
}

// As the hex view: a whole interval with nothing to draw makes the log quiet again.
void DecodedLog::OnFlush() {
    if (m_stopped) return;
    if (m_pending.empty() && m_notShown == 0) {
        m_directLeft = DirectDatagrams;
        return;
    }
    DrawPending();
    m_timer.StartOnce(FlushMs);
}

// Decodes at most FlushLines of the oldest datagrams; a backlog beyond what a few flushes
// can draw is counted instead of drawn.
void DecodedLog::DrawPending() {
    while (m_pending.size() > BacklogLines) {
        m_pending.pop_front();
        ++m_notShown;
    }
    std::deque<BatchedLog::Entry> entries;
    if (m_notShown > 0) {
        // The count line comes before this batch, since the datagrams it counts were older.
        entries.push_back(EntryOf(NotShownLine(m_notShown)));
        m_notShown = 0;
    }
    for (size_t done = 0; done < FlushLines && !m_pending.empty(); ++done) {
        Line line = Decode(m_pending.front());
        m_pending.pop_front();
        if (Matches(line)) entries.push_back(EntryOf(line.text));
        // Kept even when the filter hides it, so that a later filter can show it.
        m_kept.push_back(std::move(line));
        if (m_kept.size() > MaxKept) m_kept.pop_front();
    }
    if (!entries.empty()) Write(entries);
}

DecodedLog::Line DecodedLog::Decode(const Datagram& datagram) {
    const zolt::DecodedDatagram decoded =
        zolt::DecodeDatagram(datagram.bytes.data(), datagram.bytes.size());
    // The nick of a peer comes from its own announcements.
    if (datagram.direction == Direction::In && decoded.type == "INIT" && !decoded.malformed &&
        (m_nicks.size() < MaxNicks || m_nicks.count(datagram.host) > 0)) {
        m_nicks[datagram.host] = FromEngineName(decoded.fields.front().value).Lower();
    }
    return Line{datagram.host, wxString(decoded.type),
                Format(datagram.direction, datagram.host, decoded, datagram.time)};
}

bool DecodedLog::Matches(const Line& line) const {
    if (!m_typeFilter.empty() && line.type != m_typeFilter) return false;
    if (m_peerFilter.empty()) return true;
    const wxString address =
        line.host == 0 ? wxString("all") : wxString(zolt::HostIdToString(line.host));
    if (address.Contains(m_peerFilter)) return true;
    const auto nick = m_nicks.find(line.host);
    return nick != m_nicks.end() && nick->second.Contains(m_peerFilter);
}

// Shows the kept lines that pass the new filter, in one write.
void DecodedLog::Redraw() {
    if (m_stopped) return;
    // The control is emptied and the whole kept history is written again under the new filter.
    m_control.Clear();
    std::deque<BatchedLog::Entry> entries;
    for (const Line& line : m_kept) {
        if (Matches(line)) entries.push_back(EntryOf(line.text));
    }
    if (!entries.empty()) Write(entries);
}

void DecodedLog::Write(const std::deque<BatchedLog::Entry>& entries) {
    m_log.Write(entries);
    if (m_autoScroll) m_control.ShowPosition(m_control.GetLastPosition());
}

BatchedLog::Entry DecodedLog::EntryOf(const wxString& text) {
    BatchedLog::Entry entry;
    // Format gives the line without a newline; each entry adds its own.
    entry.text = text + "\n";
    return entry;
}

}  // namespace vemba
