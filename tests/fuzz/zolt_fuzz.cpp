// libFuzzer target over everything the engine reads from the network: the receive path of
// a live engine (validation, dispatch, observers) and the record parsers on their own.
//
// Input: byte 0 picks the route, the rest is the data.
//   0: a whole datagram as received, from a peer address chosen by byte 1
//   1: a payload framed as a valid datagram of the type in byte 1, then received
//   2: a Status payload   3: a Message payload   4: a Command payload   5: an INIT payload
// Between datagrams the keep-alive step runs with the clock moved by byte 1 seconds.
#include <cstddef>
#include <cstdint>
#include <string>

#include "manualclock.h"
#include "testclient.h"
#include "zolt/command.h"
#include "zolt/datagram.h"
#include "zolt/message.h"
#include "zolt/status.h"

namespace {

// Touches every field of every report, so that the sanitizers see each byte read.
class Toucher : public zolt::ConnectionHandler,
                public zolt::HostConnectionHandler,
                public zolt::ConnectionDataHandler,
                public zolt::StatusHandler,
                public zolt::MessageHandler,
                public zolt::CommandHandler {
public:
    void HandleConnect(const std::string& name) override { Touch(name); }
    void HandleDisconnect(zolt::DisconnectionReason reason) override { m_sum += reason; }
    void HandlePing(time_t now) override { m_sum += static_cast<unsigned>(now); }
    void HandleSendError(zolt::HostId address, int error) override { m_sum += address + error; }
    void HandleHostConnect(zolt::HostId host, const std::string& name) override {
        m_sum += host;
        Touch(name);
    }
    void HandleHostDisconnect(zolt::HostId host, zolt::DisconnectionReason reason) override {
        m_sum += host + reason;
    }
    void HandleHostPing(zolt::HostId host, time_t now) override {
        m_sum += host + static_cast<unsigned>(now);
    }
    void HandleRecvData(zolt::HostId host, const unsigned char* data, size_t size) override {
        m_sum += host;
        Touch(data, size);
    }
    void HandleSendData(zolt::HostId host, const unsigned char* data, size_t size) override {
        m_sum += host;
        Touch(data, size);
    }
    void HandleStatus(zolt::HostId host, const zolt::Status& status) override {
        m_sum += host;
        TouchStatus(status);
    }
    void HandleMessage(zolt::HostId host, const zolt::Message& message) override {
        m_sum += host;
        Touch(message.GetBody());
    }
    void HandleCommand(zolt::HostId host, const zolt::Command& command) override {
        m_sum += host;
        TouchCommand(command);
    }

    void TouchStatus(const zolt::Status& status) {
        m_sum += static_cast<unsigned>(status.GetType());
        Touch(status.GetDescription());
        Reframe(status);
    }
    void TouchCommand(const zolt::Command& command) {
        m_sum += static_cast<unsigned>(command.GetID()) + command.GetType() +
                 command.GetReturnCode() + static_cast<unsigned char>(command.GetPriority()) +
                 static_cast<unsigned>(command.GetCommand());
        Touch(command.GetCommandData(), command.GetCommandDataSize());
        Reframe(command);
    }
    void Touch(const std::string& text) {
        Touch(reinterpret_cast<const unsigned char*>(text.data()), text.size());
    }
    void Touch(const unsigned char* data, size_t size) {
        for (size_t i = 0; i < size; ++i) {
            m_sum += data[i];
        }
    }
    // Framing a parsed record again reads every field it holds.
    void Reframe(const zolt::Packet& packet) {
        const auto raw = zolt::FramePacket(packet, 0);
        Touch(raw->Raw(), raw->Size());
    }
    unsigned Sum() const { return m_sum; }

private:
    unsigned m_sum = 0;
};

const unsigned short kPort = 8989;
// Where the touched bytes end up, so that the compiler keeps every read.
volatile unsigned g_sink;

void Receive(const unsigned char* datagram, size_t size, zolt::HostId from, time_t step) {
    static ManualClock clock(1700000000);
    Toucher toucher;
    // A fresh engine per input: no peer list carried over between inputs.
    TestClient engine("fuzz", zolt::Status(zolt::Status::Away, "x"), kPort);
    engine.SetClock(clock);
    engine.RegisterConnectionHandler(&toucher);
    engine.RegisterHostConnectionHandler(&toucher);
    engine.RegisterConnectionDataHandler(&toucher);
    engine.RegisterStatusHandler(&toucher);
    engine.RegisterMessageHandler(&toucher);
    engine.RegisterCommandHandler(&toucher);
    engine.processPing();
    engine.handleRecvData(SockAddr(from, kPort), datagram, size);
    clock.Advance(step);
    engine.processPing();
    // The same datagram again, now from a listed or expired peer.
    engine.handleRecvData(SockAddr(from, kPort), datagram, size);
    engine.processPing();
    g_sink = g_sink + toucher.Sum();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
    if (size < 2) {
        return 0;
    }
    const unsigned char route = input[0];
    const unsigned char arg = input[1];
    const unsigned char* data = input + 2;
    const size_t len = size - 2;
    // Peers in 203.0.113.0/24; never this host's own address.
    const zolt::HostId from = 0xCB007100u | arg;
    Toucher toucher;
    switch (route % 6) {
        case 0:
            Receive(data, len, from, arg);
            break;
        case 1: {
            if (len + zolt::kHeaderSize > zolt::kMaxDatagramSize) {
                return 0;
            }
            const auto framed = zolt::FrameRaw(arg % 8, data, len, 1);
            Receive(framed->Raw(), framed->Size(), from, arg);
            break;
        }
        case 2:
            toucher.TouchStatus(zolt::Status(data, len));
            break;
        case 3:
            toucher.Touch(zolt::Message(data, len).GetBody());
            break;
        case 4:
            if (len >= zolt::Command::kFixedSize) {
                const zolt::Command command(data, len);
                const zolt::Command copy(command);
                toucher.TouchCommand(copy);
            }
            break;
        case 5: {
            // The name reader, through an INIT datagram of exactly this payload.
            if (len + zolt::kHeaderSize > zolt::kMaxDatagramSize) {
                return 0;
            }
            const auto framed = zolt::FrameRaw(zolt::PACKET_INIT, data, len, 0);
            Receive(framed->Raw(), framed->Size(), from, arg);
            break;
        }
    }
    g_sink = g_sink + toucher.Sum();
    return 0;
}
