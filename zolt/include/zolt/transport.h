#pragma once

#include "zolt/defs.h"
#include "zolt/rawpacket.h"
#include "zolt/receivebatch.h"

namespace zolt {

// Where the engine's datagrams go and come from: one port, opened for a run and closed at
// its end. The engine calls it from its loop's thread only. UdpTransport is the real one;
// decorators (TransportDecorator) filter or record what passes, and tests put a capturing
// one in its place.
class Transport {
public:
    virtual ~Transport() = default;

    // Opens and binds to port on every local address: 0, or the system's error number.
    virtual int Open(unsigned short port) = 0;
    virtual void Close() = 0;
    // Whether datagrams can leave.
    virtual bool IsOpen() const = 0;
    // Sends one datagram to address at the bound port: 0, or the system's error number.
    virtual int Send(const RawPacket& datagram, HostId address) = 0;
    // Takes the waiting datagrams into batch without waiting; how many arrived. Throws
    // SockException when the transport has failed for good.
    virtual int Receive(ReceiveBatch& batch) = 0;
    // Readable when datagrams wait; -1 when there is nothing to wait for.
    virtual int Descriptor() const = 0;
    // The receive buffer the system granted, in bytes; 0 when unknown.
    virtual int ReceiveBufferSize() const = 0;
    // The inode of the open socket, as /proc/net/udp lists it; 0 when none.
    virtual unsigned long Inode() const = 0;
};

}  // namespace zolt
