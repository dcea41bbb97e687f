#pragma once

#include <memory>
#include <utility>

#include "zolt/transport.h"

namespace zolt {

// A transport wrapped around another: passes everything on, so that a decorator overrides
// only what it changes (which datagrams leave, say).
class TransportDecorator : public Transport {
public:
    explicit TransportDecorator(std::unique_ptr<Transport> inner) : m_inner(std::move(inner)) {}

    int Open(unsigned short port) override { return m_inner->Open(port); }
    void Close() override { m_inner->Close(); }
    bool IsOpen() const override { return m_inner->IsOpen(); }
    int Send(const RawPacket& datagram, HostId address) override {
        return m_inner->Send(datagram, address);
    }
    int Receive(ReceiveBatch& batch) override { return m_inner->Receive(batch); }
    int Descriptor() const override { return m_inner->Descriptor(); }
    int ReceiveBufferSize() const override { return m_inner->ReceiveBufferSize(); }
    unsigned long Inode() const override { return m_inner->Inode(); }

protected:
    Transport& Inner() { return *m_inner; }
    const Transport& Inner() const { return *m_inner; }

private:
    std::unique_ptr<Transport> m_inner;
};

}  // namespace zolt
