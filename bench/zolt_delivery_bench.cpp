// Chat lines over a lossy link (needs root): two engines in private network namespaces,
// alice sending 1,000 lines to bob, every datagram on its way to bob lost with a chance of
// 10% (drawn on alice's side, as bob's receive path would lose them). Once with receipts
// (bob takes chat-line records), once with receipts and 10% of bob's datagrams to alice lost
// as well (receipts among them: bob gets copies he must not show twice), once to bob treated
// as a peer of the base format (his capability answers are kept from alice, so she sends
// plain MESSAGE datagrams). Prints figures; asserts nothing.
//
//   zolt_delivery_bench [SEED]
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>
#include <memory>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "enginepeer.h"
#include "testnetwork.h"
#include "zolt/command.h"
#include "zolt/commandcodes.h"
#include "zolt/datagram.h"

namespace {

using SteadyClock = std::chrono::steady_clock;

const unsigned short kPort = 18990;
const int kLines = 1000;
const double kLoss = 0.10;
const std::chrono::seconds kWait(5);
// Past the last report a tracked line can have (8 s after its first send), with a margin.
const std::chrono::seconds kReportLimit(12);

bool PollUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto deadline = SteadyClock::now() + timeout;
    while (!done()) {
        if (SteadyClock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

int CommandOf(const unsigned char* datagram, size_t size) {
    if (size < zolt::kHeaderSize + zolt::Command::kFixedSize ||
        zolt::PacketTypeOf(datagram) != zolt::PACKET_COMMAND) {
        return 0;
    }
    return zolt::Command(datagram + zolt::kHeaderSize, size - zolt::kHeaderSize).GetCommand();
}

bool CarriesALine(const unsigned char* datagram, size_t size) {
    return zolt::PacketTypeOf(datagram) == zolt::PACKET_MESSAGE ||
           CommandOf(datagram, size) == zolt::kChatLineCommand;
}

// What the lossy link did; written by alice's loop thread, read after the run.
struct LinkCounts {
    std::atomic<int> carried{0};  // datagrams with a line (or part) handed to the link
    std::atomic<int> lost{0};
};

struct Figures {
    std::string mode;
    int tracked = 0;
    int shown = 0;      // distinct lines bob showed
    int repeats = 0;    // lines bob showed more than once
    int delivered = 0;  // reported delivered
    int notDelivered = 0;
    int carried = 0;
    int lost = 0;
    int receiptsLost = 0;
    double sendMs = 0;    // handing all lines to SendLine
    double reportMs = 0;  // from the first send to the last report (tracked lines)
};

std::unique_ptr<EnginePeer> StartPeer(const TestNetwork& net, int i, const std::string& name) {
    auto peer = std::make_unique<EnginePeer>(net.Namespace(i), name, net.Address(i), kPort);
    peer->StartConnect();
    if (!PollUntil([&] { return peer->Engine().GetHost() != 0; }, kWait)) {
        throw std::runtime_error(name + " never heard its own announcement");
    }
    return peer;
}

// Loses datagrams of one direction at random: those to `to` that carry what `carries` says.
TestClient::DropRule LossyLink(zolt::HostId to, bool (*carries)(const unsigned char*, size_t),
                               unsigned seed, std::shared_ptr<LinkCounts> counts) {
    auto random = std::make_shared<std::mt19937>(seed);
    return [=](zolt::HostId address, const unsigned char* d, size_t n) {
        if (address != to || !carries(d, n)) {
            return false;
        }
        ++counts->carried;
        const bool lose = std::uniform_real_distribution<double>(0, 1)(*random) < kLoss;
        counts->lost += lose ? 1 : 0;
        return lose;
    };
}

bool IsReceipt(const unsigned char* datagram, size_t size) {
    return CommandOf(datagram, size) == zolt::kChatLineCommand;
}

Figures RunMode(const std::string& mode, bool receipts, bool lossyBack, unsigned seed) {
    TestNetwork net("zb", 2);
    auto bob = StartPeer(net, 2, "bob");
    if (!receipts) {
        // Bob's capabilities never reach alice: to her he is a peer of the base format.
        const zolt::HostId alice = net.Address(1);
        bob->Engine().DropTransmits([alice](zolt::HostId to, const unsigned char* d, size_t n) {
            return to == alice && CommandOf(d, n) == zolt::kCapabilitiesCommand;
        });
    }
    auto alice = StartPeer(net, 1, "alice");
    const std::string fromBob = "HostConnect " + Ip(bob->Address()) + " bob";
    const std::string capabilities = "RecvData " + Ip(bob->Address()) + " 5 26";
    if (!alice->Events().WaitFor(fromBob, kWait) ||
        (receipts && !alice->Events().WaitFor(capabilities, kWait))) {
        throw std::runtime_error("alice never learned of bob");
    }
    // Both capability datagrams handled, the line path settled for the whole run.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));

    auto counts = std::make_shared<LinkCounts>();
    const zolt::HostId to = bob->Address();
    alice->Engine().DropTransmits(LossyLink(to, CarriesALine, seed, counts));
    auto back = std::make_shared<LinkCounts>();
    if (lossyBack) {
        bob->Engine().DropTransmits(LossyLink(alice->Address(), IsReceipt, seed + 1, back));
    }

    Figures f;
    f.mode = mode;
    const auto start = SteadyClock::now();
    for (int i = 0; i < kLines; ++i) {
        for (const auto& part : alice->Engine().SendLine("line " + std::to_string(i), to)) {
            f.tracked += part.tracked ? 1 : 0;
        }
    }
    f.sendMs = std::chrono::duration<double, std::milli>(SteadyClock::now() - start).count();
    const auto reports = [&] {
        return alice->Events().LinesStartingWith("Delivered").size() +
               alice->Events().LinesStartingWith("NotDelivered").size();
    };
    if (f.tracked > 0) {
        PollUntil([&] { return reports() >= static_cast<size_t>(f.tracked); }, kReportLimit);
        f.reportMs = std::chrono::duration<double, std::milli>(SteadyClock::now() - start).count();
    } else {
        // Long enough for any retry there would have been.
        std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    }
    alice->Stop(kWait);
    bob->Stop(kWait);

    f.delivered = static_cast<int>(alice->Events().LinesStartingWith("Delivered").size());
    f.notDelivered = static_cast<int>(alice->Events().LinesStartingWith("NotDelivered").size());
    const std::string prefix = "Message " + Ip(alice->Address()) + " ";
    std::set<std::string> distinct;
    for (const std::string& line : bob->Events().LinesStartingWith(prefix)) {
        if (!distinct.insert(line).second) {
            ++f.repeats;
        }
    }
    f.shown = static_cast<int>(distinct.size());
    f.carried = counts->carried;
    f.lost = counts->lost;
    f.receiptsLost = back->lost;
    return f;
}

}  // namespace

int main(int argc, char** argv) {
    if (geteuid() != 0) {
        std::fprintf(stderr, "zolt_delivery_bench needs root (network namespaces)\n");
        return 1;
    }
    const unsigned seed = argc > 1 ? static_cast<unsigned>(std::strtoul(argv[1], nullptr, 10)) : 1;
    std::vector<Figures> all;
    try {
        all.push_back(RunMode("with receipts", true, false, seed));
        all.push_back(RunMode("with receipts, receipts lost too", true, true, seed));
        all.push_back(RunMode("plain peer", false, false, seed));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zolt_delivery_bench: %s\n", e.what());
        return 1;
    }
    std::printf("%d lines of 6-8 bytes, alice -> bob, %.0f%% of datagrams to bob lost, seed %u\n\n",
                kLines, kLoss * 100, seed);
    std::printf(
        "| mode | shown by bob / sent | shown twice | reported delivered / not | datagrams with "
        "lines (lost) | receipts lost | SendLine, all lines | last report after |\n");
    std::printf("|---|---|---|---|---|---|---|---|\n");
    for (const Figures& f : all) {
        const std::string reported =
            f.tracked > 0 ? std::to_string(f.delivered) + " / " + std::to_string(f.notDelivered)
                          : "-";
        const std::string last =
            f.tracked > 0 ? std::to_string(f.reportMs / 1000).substr(0, 4) + " s" : "-";
        std::printf("| %s | %d / %d | %d | %s | %d (%d) | %d | %.0f ms | %s |\n", f.mode.c_str(),
                    f.shown, kLines, f.repeats, reported.c_str(), f.carried, f.lost, f.receiptsLost,
                    f.sendMs, last.c_str());
    }
    return 0;
}
