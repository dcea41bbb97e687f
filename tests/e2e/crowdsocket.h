#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "peerdatagrams.h"
#include "zolt/defs.h"
#include "zolt/socket.h"

// One UDP socket standing for many hosts: bound to the protocol's port inside a network
// namespace, it sends each datagram from any address local to that namespace (IP_PKTINFO),
// many per system call (sendmmsg), and tells of each datagram it receives which of those
// addresses it was sent to. Its buffers are large, as many hosts' buffers together would be.
class CrowdSocket {
public:
    // One datagram of a burst; datagram must stay valid during Send.
    struct Outgoing {
        const DatagramBytes* datagram;
        SockAddr to;
        zolt::HostId from;
    };
    struct SendResult {
        size_t sent = 0;
        size_t refused = 0;  // datagrams the kernel refused, skipped
        int lastError = 0;   // errno of the latest refusal
    };
    struct Received {
        size_t size;
        bool truncated;
        SockAddr from;
        zolt::HostId to;  // the destination address; 0 when the kernel did not say
    };

    // Throws when the socket cannot be opened, bound or set up.
    CrowdSocket(const std::string& ns, unsigned short port);

    // Sends the burst in order; blocks while the send buffer is full.
    SendResult Send(const std::vector<Outgoing>& burst);
    // The next waiting datagram, cut to size bytes, into buffer; nullopt when none waits.
    std::optional<Received> Receive(unsigned char* buffer, size_t size);
    // Waits up to timeout milliseconds (-1: no limit) for a datagram; true when one waits.
    bool Wait(int timeoutMs);

    int Descriptor() const { return m_socket->sock(); }

private:
    std::unique_ptr<SockUDP> m_socket;
};
