#include "announce.h"

#include <optional>

#include "peerdatagrams.h"
#include "zolt/packet.h"

namespace {

bool IsInit(const unsigned char* datagram, size_t size) {
    return size > zolt::kHeaderSize && datagram[zolt::kTypeOffset] == zolt::PACKET_INIT;
}

}  // namespace

bool AnnounceTo(CrowdSocket& socket, zolt::HostId from, const SockAddr& host,
                const std::string& name, std::chrono::milliseconds timeout) {
    const DatagramBytes init = InitDatagram(name, true);
    if (socket.Send({{&init, host, from}}).sent != 1) {
        return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    unsigned char buffer[zolt::kMaxDatagramSize];
    while (std::chrono::steady_clock::now() < deadline) {
        socket.Wait(50);
        while (const std::optional<CrowdSocket::Received> got =
                   socket.Receive(buffer, sizeof buffer)) {
            // The host's own announcement to all also arrives here; its answer is addressed
            // to us.
            if (got->from.GetAddr() == host.GetAddr() && got->to == from &&
                IsInit(buffer, got->size)) {
                return true;
            }
        }
    }
    return false;
}
