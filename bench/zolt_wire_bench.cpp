// Micro-benchmarks of framing and parsing one datagram, and of the engine's whole receive
// path for one datagram (validation, dispatch, a record built and handed to an observer),
// without any socket.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "testclient.h"
#include "zolt/command.h"
#include "zolt/datagram.h"
#include "zolt/message.h"
#include "zolt/status.h"

namespace {

const zolt::HostId kPeer = 0xCB007105;  // 203.0.113.5

// Fixed fields and 16 zero bytes of data, so the framing and parsing benchmarks of commands work
// on the same content every run.
zolt::Command SampleCommand() {
    zolt::Command command;
    command.SetID(42);
    command.SetType(zolt::Command::Response);
    command.SetPriority(3);
    command.SetCommand(7);
    const unsigned char data[16] = {};
    command.SetCommandData(data, sizeof data);
    return command;
}

// The status is built once, outside the loop, so only framing is timed; DoNotOptimize keeps the
// framed result from being thrown away.
void BM_FrameStatus(benchmark::State& state) {
    const zolt::Status status(zolt::Status::Away, "out for lunch");
    for (auto _ : state) {
        benchmark::DoNotOptimize(zolt::FramePacket(status, 0));
    }
}
BENCHMARK(BM_FrameStatus);

void BM_FrameMessage(benchmark::State& state) {
    // The message length comes from the benchmark's argument, e.g. 256 'm' characters for
    // Arg(256).
    const zolt::Message message(std::string(static_cast<size_t>(state.range(0)), 'm'));
    for (auto _ : state) {
        benchmark::DoNotOptimize(zolt::FramePacket(message, kPeer));
    }
}
BENCHMARK(BM_FrameMessage)->Arg(16)->Arg(256)->Arg(4088);

void BM_FrameCommand(benchmark::State& state) {
    const zolt::Command command = SampleCommand();
    for (auto _ : state) {
        benchmark::DoNotOptimize(zolt::FramePacket(command, kPeer));
    }
}
BENCHMARK(BM_FrameCommand);

// Framed once before the loop; each iteration only validates the same raw bytes.
void BM_ValidateDatagram(benchmark::State& state) {
    const auto datagram = zolt::FramePacket(zolt::Message("hello"), kPeer);
    for (auto _ : state) {
        benchmark::DoNotOptimize(zolt::IsValidDatagram(datagram->Raw(), datagram->Size()));
    }
}
BENCHMARK(BM_ValidateDatagram);

void BM_ParseStatus(benchmark::State& state) {
    const auto datagram = zolt::FramePacket(zolt::Status(zolt::Status::Busy, "meeting"), 0);
    for (auto _ : state) {
        // Parses only the payload: Data() points past the header and the length is the whole
        // datagram minus kHeaderSize.
        const zolt::Status status(datagram->Data(), datagram->Size() - zolt::kHeaderSize);
        benchmark::DoNotOptimize(status.GetType());
    }
}
BENCHMARK(BM_ParseStatus);

void BM_ParseMessage(benchmark::State& state) {
    const auto datagram =
        zolt::FramePacket(zolt::Message(std::string(static_cast<size_t>(state.range(0)), 'm')), 1);
    for (auto _ : state) {
        const zolt::Message message(datagram->Data(), datagram->Size() - zolt::kHeaderSize);
        benchmark::DoNotOptimize(message.size());
    }
}
BENCHMARK(BM_ParseMessage)->Arg(16)->Arg(256)->Arg(4088);

void BM_ParseCommand(benchmark::State& state) {
    const auto datagram = zolt::FramePacket(SampleCommand(), 1);
    for (auto _ : state) {
        const zolt::Command command(datagram->Data(), datagram->Size() - zolt::kHeaderSize);
        benchmark::DoNotOptimize(command.GetCommandDataSize());
    }
}
BENCHMARK(BM_ParseCommand);

// Adds up the sizes of what it is handed, so the dispatch result is used and read after the loop.
class CountingHandler : public zolt::MessageHandler, public zolt::StatusHandler {
public:
    void HandleMessage(zolt::HostId, const zolt::Message& message) override {
        count += message.size();
    }
    void HandleStatus(zolt::HostId, const zolt::Status& status) override { count += status.size(); }
    size_t count = 0;
};

// One received datagram through the engine's dispatch, as the loop does it after recvmsg.
void BM_EngineReceivePath(benchmark::State& state, const zolt::Packet& packet) {
    // The engine is built but never connected; handleRecvData is called directly, so no socket is
    // involved.
    TestClient engine("bench", zolt::Status(), 8989);
    CountingHandler handler;
    engine.RegisterMessageHandler(&handler);
    engine.RegisterStatusHandler(&handler);
    const auto datagram = zolt::FramePacket(packet, 1);
    const SockAddr from(kPeer, 8989);
    for (auto _ : state) {
        // The same datagram from the same sender every iteration.
        engine.handleRecvData(from, datagram->Raw(), datagram->Size());
    }
    // Keeps the handlers' summed sizes alive, so the calls inside the loop are not optimised away.
    benchmark::DoNotOptimize(handler.count);
}
// BENCHMARK_CAPTURE passes the packet as the extra argument, giving two named variants: a
// 64-character message and a status.
BENCHMARK_CAPTURE(BM_EngineReceivePath, Message64, zolt::Message(std::string(64, 'm')));
BENCHMARK_CAPTURE(BM_EngineReceivePath, Status, zolt::Status(zolt::Status::Away, "lunch"));

}  // namespace

BENCHMARK_MAIN();
