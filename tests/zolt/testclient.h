#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine.h"
#include "testtransport.h"
#include "zolt/socket.h"

// The engine behind Client, on a TestTransport, with its loop steps opened up so that tests
// can feed datagrams and run the keep-alive step directly: each step runs with the calling
// thread as the loop's. See TestTransport for capturing, failing and dropping sends.
class TestClient : public zolt::Engine {
public:
    using Transmitted = TestTransport::Sent;
    using DropRule = TestTransport::DropRule;

    explicit TestClient(unsigned short port) : TestClient(std::string(), zolt::Status(), port) {}
    TestClient(const std::string& name, const zolt::Status& status, unsigned short port)
        : TestClient(name, status, port, std::make_unique<TestTransport>()) {}

    void handleRecvData(const SockAddr& from, const unsigned char* buf, size_t size) {
        zolt::LoopScope loop(Loop());
        Engine::handleRecvData(from, buf, size);
    }
    void processPing() {
        zolt::LoopScope loop(Loop());
        Engine::processPing();
    }
    void processRetries() {
        zolt::LoopScope loop(Loop());
        Engine::processRetries();
    }
    void refreshInterfaces() {
        zolt::LoopScope loop(Loop());
        Engine::refreshInterfaces();
    }
    std::vector<zolt::SentPart> sendLine(const std::string& body, zolt::HostId host) {
        zolt::LoopScope loop(Loop());
        return Engine::sendLine(body, host);
    }

    zolt::Diagnostics collectDiagnostics() {
        zolt::LoopScope loop(Loop());
        return Engine::collectDiagnostics();
    }

    void CaptureTransmits() { m_transport.Capture(); }
    void FailTransmitsTo(zolt::HostId address, int error) {
        m_transport.FailSendsTo(address, error);
    }
    const std::vector<Transmitted>& Transmits() const { return m_transport.Captured(); }
    void ClearTransmits() { m_transport.ClearCaptured(); }
    void DropTransmits(DropRule rule) { m_transport.Drop(std::move(rule)); }

private:
    TestClient(const std::string& name, const zolt::Status& status, unsigned short port,
               std::unique_ptr<TestTransport> transport)
        : TestClient(name, status, port, *transport, std::move(transport)) {}
    // The transport is moved into the engine only once its reference is taken.
    TestClient(const std::string& name, const zolt::Status& status, unsigned short port,
               TestTransport& transport, std::unique_ptr<TestTransport>&& owned)
        : zolt::Engine(name, status, port, std::move(owned)), m_transport(transport) {
        // As Client does: fail at construction where no UDP socket can be had at all.
        SockUDP probe(0);
    }

    TestTransport& m_transport;
};
