#pragma once

#include "zolt/socket.h"
#include "zolt/transport.h"

namespace zolt {

// The engine's UDP socket: bound to one port on every address, allowed to broadcast, with
// a receive buffer as large as the system grants.
class UdpTransport : public Transport {
public:
    UdpTransport() = default;

    int Open(unsigned short port) override;
    void Close() override;
    bool IsOpen() const override { return m_socket.IsOpened(); }
    int Send(const RawPacket& datagram, HostId address) override;
    int Receive(ReceiveBatch& batch) override { return batch.Receive(m_socket); }
    int Descriptor() const override { return m_socket.sock(); }
    int ReceiveBufferSize() const override { return m_receiveBuffer; }
    unsigned long Inode() const override { return m_inode; }

private:
    SockUDP m_socket;
    unsigned short m_port = 0;
    int m_receiveBuffer = 0;
    unsigned long m_inode = 0;
};

}  // namespace zolt
