#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "zolt/transportdecorator.h"
#include "zolt/udptransport.h"

// A transport for tests, around a real UDP socket. With Capture() it has no wire at all:
// every datagram the engine would send is kept instead (so that tests without a network
// namespace see what the engine sends, and nothing leaves the host), it counts as open
// without being opened, and FailSendsTo makes sends fail. Capturing is for tests that drive
// the engine on one thread. Drop loses datagrams on their way, as a lossy network would: the
// engine believes them sent; it may be set from any thread while the engine runs.
class TestTransport : public zolt::TransportDecorator {
public:
    // One datagram put on the wire.
    struct Sent {
        zolt::HostId address;
        std::vector<unsigned char> bytes;
    };
    // True for a datagram (to address) that is to be lost.
    using DropRule =
        std::function<bool(zolt::HostId address, const unsigned char* datagram, size_t size)>;

    TestTransport() : zolt::TransportDecorator(std::make_unique<zolt::UdpTransport>()) {}

    void Capture() { m_capture = true; }
    // Error 0 ends the failures to address.
    void FailSendsTo(zolt::HostId address, int error) {
        if (error == 0) {
            m_failures.erase(address);
        } else {
            m_failures[address] = error;
        }
    }
    const std::vector<Sent>& Captured() const { return m_sent; }
    void ClearCaptured() { m_sent.clear(); }
    void Drop(DropRule rule) {
        std::lock_guard<std::mutex> lock(m_dropLock);
        m_drop = std::move(rule);
    }

    bool IsOpen() const override { return m_capture || Inner().IsOpen(); }

    int Send(const zolt::RawPacket& datagram, zolt::HostId address) override {
        if (dropped(datagram, address)) {
            return 0;
        }
        if (!m_capture) {
            return Inner().Send(datagram, address);
        }
        const auto failure = m_failures.find(address);
        if (failure != m_failures.end()) {
            return failure->second;
        }
        m_sent.push_back({address, {datagram.Raw(), datagram.Raw() + datagram.Size()}});
        return 0;
    }

private:
    bool dropped(const zolt::RawPacket& datagram, zolt::HostId address) {
        std::lock_guard<std::mutex> lock(m_dropLock);
        return m_drop && m_drop(address, datagram.Raw(), datagram.Size());
    }

    bool m_capture = false;
    std::map<zolt::HostId, int> m_failures;
    std::vector<Sent> m_sent;
    std::mutex m_dropLock;
    DropRule m_drop;  // guarded by m_dropLock
};
