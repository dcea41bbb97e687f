/*
 * Receives a batch of datagrams into count fixed buffers of size bytes, one per message. Receive
 * rebuilds each header before every call, so nothing from the previous batch carries over.
 */
#include "zolt/receivebatch.h"

namespace zolt {

// m_buffers is one contiguous block, and buffer i starts at i * size.
ReceiveBatch::ReceiveBatch(unsigned int count, size_t size)
    : m_count(count),
      m_size(size),
      m_buffers(count * size),
      m_vectors(count),
      m_sources(count),
      m_messages(count) {}

int ReceiveBatch::Receive(SockUDP& socket) {
    for (unsigned int i = 0; i < m_count; ++i) {
        m_vectors[i] = iovec{&m_buffers[i * m_size], m_size};
        // Zeroing resets msg_len and the flags, and msg_namelen is set back to the full address
        // size.
        m_messages[i] = mmsghdr{};
        m_messages[i].msg_hdr.msg_name = &m_sources[i];
        m_messages[i].msg_hdr.msg_namelen = sizeof(sockaddr_in);
        m_messages[i].msg_hdr.msg_iov = &m_vectors[i];
        m_messages[i].msg_hdr.msg_iovlen = 1;
    }
    // The result is whatever RecvMany returns.
    return socket.RecvMany(m_messages.data(), m_count);
}

}  // namespace zolt
