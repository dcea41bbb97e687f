#pragma once

#include <netinet/in.h>
#include <sys/socket.h>

#include <cstddef>
#include <vector>

#include "zolt/sockaddr.h"
#include "zolt/sockudp.h"

namespace zolt {

// Room for up to count datagrams of at most size bytes each, taken from a socket in one
// system call; allocated once and reused, so that receiving costs no allocation.
class ReceiveBatch {
public:
    ReceiveBatch(unsigned int count, size_t size);

    ReceiveBatch(const ReceiveBatch&) = delete;
    ReceiveBatch& operator=(const ReceiveBatch&) = delete;

    // Takes what is waiting on socket, at most count datagrams; returns how many arrived.
    // Throws SockException when the socket fails.
    int Receive(SockUDP& socket);

    const unsigned char* Data(int i) const { return &m_buffers[i * m_size]; }
    size_t Size(int i) const { return m_messages[i].msg_len; }
    // The datagram was longer than size bytes; its tail is lost.
    bool Truncated(int i) const { return (m_messages[i].msg_hdr.msg_flags & MSG_TRUNC) != 0; }
    SockAddr From(int i) const { return SockAddr(m_sources[i]); }

private:
    unsigned int m_count;
    size_t m_size;
    std::vector<unsigned char> m_buffers;
    std::vector<iovec> m_vectors;
    std::vector<sockaddr_in> m_sources;
    std::vector<mmsghdr> m_messages;
};

}  // namespace zolt
