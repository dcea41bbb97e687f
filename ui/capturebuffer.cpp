/*
 * Keeps copies of the monitor's datagrams, bounded by count and by bytes, and writes them out
 * through a pcap writer. Add appends and drops the oldest as needed, counting them; Save reports
 * what it wrote, dropped and missed in an Outcome, which Text words for the user.
 */
#include "capturebuffer.h"

#include "zolt/pcapwriter.h"

namespace vemba {
namespace {

// Where "all peers" goes on the wire.
const zolt::HostId Broadcast = 0xFFFFFFFF;

// One gives "1 datagram", three "3 datagrams".
std::string Datagrams(size_t count) {
    return std::to_string(count) + (count == 1 ? " datagram" : " datagrams");
}

}  // namespace

std::string CaptureBuffer::Outcome::Text() const {
    if (!saved) {
        return "Capture not saved: " + error + ". Choose another file or folder.";
    }
    std::string text = "Saved " + Datagrams(written) + " to " + path;
    if (notKept > 0) {
        text += "; " + Datagrams(notKept) + " seen before were no longer kept";
    }
    if (missed > 0) {
        text += "; " + Datagrams(missed) + " came too fast to reach the monitor";
    }
    return text + ".";
}

void CaptureBuffer::Add(Direction direction, zolt::HostId peer, const unsigned char* data,
                        size_t size, std::chrono::system_clock::time_point when) {
    // The new datagram counts before trimming, so one larger than MaxBytes leaves at once too and
    // is counted as not kept.
    m_datagrams.push_back(
        Datagram{when, direction, peer, std::vector<unsigned char>(data, data + size)});
    m_bytes += size;
    while (m_datagrams.size() > MaxDatagrams || m_bytes > MaxBytes) DropOldest();
}

void CaptureBuffer::Clear() {
    // Swapping with an empty deque also frees its storage; the not-kept and missed counts stay.
    std::deque<Datagram>().swap(m_datagrams);
    m_bytes = 0;
}

void CaptureBuffer::DropOldest() {
    m_bytes -= m_datagrams.front().bytes.size();
    m_datagrams.pop_front();
    ++m_notKept;
}

CaptureBuffer::Outcome CaptureBuffer::Save(const std::string& path, zolt::HostId ownHost,
                                           uint16_t port) const {
    Outcome outcome;
    outcome.path = path;
    outcome.notKept = m_notKept;
    outcome.missed = m_missed;
    zolt::PcapWriter writer;
    // saved stays false, written zero.
    if (!writer.Open(path, &outcome.error)) return outcome;
    for (const Datagram& datagram : m_datagrams) {
        // Peer 0 means all peers.
        const zolt::HostId peer = datagram.peer == 0 ? Broadcast : datagram.peer;
        const bool in = datagram.direction == Direction::In;
        // Incoming goes from peer to this host, outgoing the other way.
        if (!writer.Write(datagram.when, in ? peer : ownHost, port, in ? ownHost : peer, port,
                          datagram.bytes.data(), datagram.bytes.size(), &outcome.error)) {
            return outcome;
        }
        ++outcome.written;
    }
    // A failed close leaves saved false though every datagram was written.
    outcome.saved = writer.Close(&outcome.error);
    return outcome;
}

}  // namespace vemba
