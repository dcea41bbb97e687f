#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "zolt/client.h"

// The engine with its loop steps opened up, so that tests can feed datagrams and run the
// keep-alive step directly. With CaptureTransmits() it has no wire at all: every datagram
// it would send is kept instead (so that tests without a network namespace see what the
// engine sends, and nothing leaves the host), and FailTransmitsTo makes sends fail.
// Capturing is for tests that drive the engine on one thread. DropTransmits loses datagrams
// on their way, as a lossy network would: the engine believes them sent; it may be set from
// any thread while the engine runs.
class TestClient : public zolt::Client {
public:
    // One datagram put on the wire.
    struct Transmitted {
        zolt::HostId address;
        std::vector<unsigned char> bytes;
    };

    using zolt::Client::Client;

    using zolt::Client::broadcastTargets;
    using zolt::Client::handleRecvData;
    using zolt::Client::hostList;
    using zolt::Client::now;
    using zolt::Client::processPing;
    using zolt::Client::processRetries;
    using zolt::Client::refreshInterfaces;
    using zolt::Client::sendLine;
    using zolt::Client::socketDescriptor;

    void CaptureTransmits() { m_capture = true; }
    // Error 0 ends the failures to address.
    void FailTransmitsTo(zolt::HostId address, int error) {
        if (error == 0) {
            m_failures.erase(address);
        } else {
            m_failures[address] = error;
        }
    }
    const std::vector<Transmitted>& Transmits() const { return m_transmits; }
    void ClearTransmits() { m_transmits.clear(); }

    // True for a datagram (to address) that is to be lost.
    using DropRule =
        std::function<bool(zolt::HostId address, const unsigned char* datagram, size_t size)>;
    void DropTransmits(DropRule rule) {
        std::lock_guard<std::mutex> lock(m_dropLock);
        m_drop = std::move(rule);
    }

protected:
    bool canTransmit() const override { return m_capture || zolt::Client::canTransmit(); }

    int transmit(const zolt::RawPacket& datagram, zolt::HostId address) override {
        if (dropped(datagram, address)) {
            return 0;
        }
        if (!m_capture) {
            return zolt::Client::transmit(datagram, address);
        }
        const auto failure = m_failures.find(address);
        if (failure != m_failures.end()) {
            return failure->second;
        }
        m_transmits.push_back({address, {datagram.Raw(), datagram.Raw() + datagram.Size()}});
        return 0;
    }

private:
    bool dropped(const zolt::RawPacket& datagram, zolt::HostId address) {
        std::lock_guard<std::mutex> lock(m_dropLock);
        return m_drop && m_drop(address, datagram.Raw(), datagram.Size());
    }

    bool m_capture = false;
    std::map<zolt::HostId, int> m_failures;
    std::vector<Transmitted> m_transmits;
    std::mutex m_dropLock;
    DropRule m_drop;  // guarded by m_dropLock
};
