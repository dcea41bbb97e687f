#include "zolt/udptransport.h"

#include <sys/socket.h>
#include <sys/stat.h>

namespace zolt {
namespace {

// Asked for; the system caps it at net.core.rmem_max unless that was raised.
const int kReceiveBufferWanted = 4 << 20;

}  // namespace

int UdpTransport::Open(unsigned short port) {
    try {
        m_socket.Open();
        m_port = port;
        m_socket.Bind(port);
        const int enable = 1;
        m_socket.SetOpt(SOL_SOCKET, SO_BROADCAST, &enable, sizeof enable);
    } catch (const SockException& failure) {
        Close();
        return failure.code();
    }
    try {
        // A join burst on a large LAN arrives faster than any loop reads; where the system
        // allows a bigger buffer, fewer answers are lost. Not needed for correctness.
        m_socket.SetOpt(SOL_SOCKET, SO_RCVBUF, &kReceiveBufferWanted, sizeof kReceiveBufferWanted);
    } catch (const SockException&) {
    }
    int granted = 0;
    socklen_t length = sizeof granted;
    try {
        m_socket.GetOpt(SOL_SOCKET, SO_RCVBUF, &granted, &length);
    } catch (const SockException&) {
    }
    m_receiveBuffer = granted;
    struct stat status {};
    m_inode = fstat(m_socket.sock(), &status) == 0 ? status.st_ino : 0;
    return 0;
}

void UdpTransport::Close() {
    m_inode = 0;
    if (!m_socket.IsOpened()) {
        return;
    }
    try {
        m_socket.Close();
    } catch (const SockException&) {
        // close() releases the descriptor even when it reports an error.
    }
}

int UdpTransport::Send(const RawPacket& datagram, HostId address) {
    try {
        m_socket.SendTo(datagram.Raw(), datagram.Size(), SockAddr(address, m_port));
        return 0;
    } catch (const SockException& failure) {
        return failure.code();
    }
}

}  // namespace zolt
