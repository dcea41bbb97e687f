// How completely a newcomer lists a crowd of 1,000 peers on one LAN (needs root). One
// engine joins in one namespace; the crowd answers from 1,000 addresses routed through a
// second namespace, first all at once (plain), then each after a random delay (spread).
// Both run on a clock 20 times faster than real time, so that keep-alive periods pass in
// seconds. Prints figures; asserts nothing.
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <future>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "crowd.h"
#include "crowdrange.h"
#include "scaledclock.h"
#include "socketdrops.h"
#include "testclient.h"
#include "testnetwork.h"
#include "zolt/connectiondatahandler.h"
#include "zolt/hostconnectionhandler.h"

namespace {

using SteadyClock = std::chrono::steady_clock;

// A port of the bench's own, for the newcomer and the whole crowd.
const unsigned short kPort = 18989;
const int kMembers = 1000;
const int kSpeed = 20;
// Seconds of engine time between two keep-alive broadcasts, and the margin after a period
// for the last answers of it to arrive.
const double kPeriod = 61;
const double kMargin = 5;

// Packets dropped because a CPU's input backlog was full, summed over the CPUs; for the
// whole machine, not one namespace.
unsigned long long BacklogDrops() {
    std::ifstream in("/proc/net/softnet_stat");
    std::string line;
    unsigned long long drops = 0;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string processed;
        std::string dropped;
        if (fields >> processed >> dropped) {
            drops += std::stoull(dropped, nullptr, 16);
        }
    }
    return drops;
}

// The peers a newcomer lists: a host from its HandleHostConnect (the engine reports one for
// every INIT, listed or not) until its HandleHostDisconnect. Told on the engine's loop,
// read from the bench's thread.
class ListedCounter : public zolt::HostConnectionHandler {
public:
    void HandleHostConnect(zolt::HostId host, const std::string&) override {
        std::lock_guard<std::mutex> lock(m_lock);
        m_listed.insert(host);
    }
    void HandleHostDisconnect(zolt::HostId host, zolt::DisconnectionReason) override {
        std::lock_guard<std::mutex> lock(m_lock);
        m_departures += static_cast<int>(m_listed.erase(host));
    }
    void HandleHostPing(zolt::HostId, time_t) override {}

    int Listed() const {
        std::lock_guard<std::mutex> lock(m_lock);
        return static_cast<int>(m_listed.size());
    }
    int Departures() const {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_departures;
    }

private:
    mutable std::mutex m_lock;
    std::set<zolt::HostId> m_listed;  // guarded by m_lock
    int m_departures = 0;             // guarded by m_lock
};

// The engine under test, built and connected on a thread of its own inside a namespace (it
// opens its socket on the thread that connects it). As its data observer it counts the
// datagrams the engine took and reads the receive buffer the kernel granted its socket,
// both on the engine's loop. Given a receive buffer size, it sets the socket to it just
// before the engine's first datagram leaves, standing in for a kernel whose
// net.core.rmem_max caps the engine's own request.
class Newcomer : public zolt::ConnectionDataHandler {
public:
    // Throws when the engine cannot be built or does not connect. receiveBuffer 0: the
    // engine's own choice.
    Newcomer(const std::string& ns, const zolt::Clock& clock, zolt::HostConnectionHandler& observer,
             int receiveBuffer)
        : m_receiveBufferSet(receiveBuffer),
          m_thread(&Newcomer::Run, this, ns, std::cref(clock), std::ref(observer)) {
        auto built = m_built.get_future();
        try {
            built.get();
            WaitConnected();
        } catch (...) {
            Stop();
            throw;
        }
    }
    ~Newcomer() override { Stop(); }

    Newcomer(const Newcomer&) = delete;
    Newcomer& operator=(const Newcomer&) = delete;

    // SO_RCVBUF of the engine's socket once a datagram has arrived; -1 before.
    int ReceiveBuffer() const { return m_receiveBuffer; }
    unsigned long long Received() const { return m_received; }

    void HandleRecvData(zolt::HostId, const unsigned char*, size_t) override {
        if (m_receiveBuffer < 0) {
            int granted = -1;
            socklen_t length = sizeof granted;
            getsockopt(m_engine->socketDescriptor(), SOL_SOCKET, SO_RCVBUF, &granted, &length);
            m_receiveBuffer = granted;
        }
        m_received.fetch_add(1, std::memory_order_relaxed);
    }
    // The engine's first datagram is its announcement, sent on its loop.
    void HandleSendData(zolt::HostId, const unsigned char*, size_t) override {
        if (m_receiveBufferSet > 0 && !m_announced.exchange(true)) {
            setsockopt(m_engine->socketDescriptor(), SOL_SOCKET, SO_RCVBUF, &m_receiveBufferSet,
                       sizeof m_receiveBufferSet);
        }
    }

private:
    void Run(const std::string& ns, const zolt::Clock& clock,
             zolt::HostConnectionHandler& observer) {
        try {
            EnterNamespace(ns);
            m_engine = std::make_unique<TestClient>("newcomer", zolt::Status(), kPort);
            m_engine->SetClock(clock);
            m_engine->RegisterHostConnectionHandler(&observer);
            m_engine->RegisterConnectionDataHandler(this);
        } catch (...) {
            m_finished = true;
            m_built.set_exception(std::current_exception());
            return;
        }
        m_built.set_value();
        m_engine->Connect();
        m_finished = true;
    }

    void WaitConnected() {
        const auto limit = SteadyClock::now() + std::chrono::seconds(5);
        while (!m_engine->IsConnected() && !m_finished && SteadyClock::now() < limit) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (!m_engine->IsConnected()) {
            throw std::runtime_error("the newcomer engine did not connect");
        }
    }

    void Stop() {
        if (m_engine && m_engine->IsConnected()) {
            m_engine->Disconnect();
        }
        if (m_thread.joinable()) {
            m_thread.join();
        }
    }

    const int m_receiveBufferSet;
    std::atomic<bool> m_announced{false};
    std::promise<void> m_built;
    std::unique_ptr<TestClient> m_engine;  // built and connected on m_thread
    std::atomic<int> m_receiveBuffer{-1};
    std::atomic<unsigned long long> m_received{0};
    std::atomic<bool> m_finished{false};  // Connect returned, or the engine was never built
    std::thread m_thread;                 // last: starts once everything above is ready
};

struct Sample {
    int listed;
    long long drops;
};

struct KindFigures {
    std::string kind;
    std::vector<Sample> samples;  // after 1 s, one period, two periods
    int receiveBuffer;
    unsigned long long received;
    int departures;
    unsigned long long backlogDrops;
    Crowd::Totals crowd;
};

// One fresh network, crowd and newcomer; figures at the moments of one run.
KindFigures RunKind(const std::string& kind, std::chrono::microseconds maxDelay,
                    int receiveBuffer) {
    TestNetwork net("zb", 2);
    RouteCrowd(net.Namespace(2), net.Address(2), net.Namespace(1));
    ScaledClock clock(kSpeed);
    const zolt::HostId broadcast = net.Address(1) | 0xffu;
    Crowd crowd(
        Crowd::Settings{net.Namespace(2), CrowdAddresses(kMembers), broadcast, kPort, maxDelay, 1},
        clock);
    const unsigned long long backlogBefore = BacklogDrops();
    ListedCounter counter;
    Newcomer newcomer(net.Namespace(1), clock, counter, receiveBuffer);
    const auto start = SteadyClock::now();
    const SteadyClock::duration moments[] = {std::chrono::seconds(1),
                                             clock.RealFor(kPeriod + kMargin),
                                             clock.RealFor(2 * kPeriod + kMargin)};
    KindFigures figures{kind, {}, -1, 0, 0, 0, {}};
    for (const auto moment : moments) {
        std::this_thread::sleep_until(start + moment);
        figures.samples.push_back({counter.Listed(), SocketDrops(net.Namespace(1), kPort)});
    }
    figures.receiveBuffer = newcomer.ReceiveBuffer();
    figures.received = newcomer.Received();
    figures.departures = counter.Departures();
    figures.backlogDrops = BacklogDrops() - backlogBefore;
    figures.crowd = crowd.Counts();
    if (figures.crowd.sendFailures != 0) {
        throw std::runtime_error("the crowd could not send from its addresses: " +
                                 std::string(std::strerror(figures.crowd.lastSendError)));
    }
    return figures;
}

void PrintTable(const std::vector<KindFigures>& all) {
    std::printf(
        "| crowd | listed after 1 s | after 1 period | after 2 periods | "
        "socket drops after 1 s / at end | SO_RCVBUF |\n");
    std::printf("|---|---|---|---|---|---|\n");
    for (const KindFigures& f : all) {
        std::printf("| %s | %d | %d | %d | %lld / %lld | %d |\n", f.kind.c_str(),
                    f.samples[0].listed, f.samples[1].listed, f.samples[2].listed,
                    f.samples[0].drops, f.samples[2].drops, f.receiveBuffer);
    }
}

void PrintDetails(const std::vector<KindFigures>& all) {
    for (const KindFigures& f : all) {
        std::printf(
            "%s: crowd saw %llu broadcast INIT(s) and %llu ask(s), sent %llu INIT+STATUS "
            "answers and %llu PINGs; engine took %llu datagrams, %d peers left its list; "
            "input backlog drops (whole machine) %llu\n",
            f.kind.c_str(), f.crowd.announcements, f.crowd.asks, f.crowd.answers, f.crowd.pings,
            f.received, f.departures, f.backlogDrops);
        if (f.crowd.announcements == 0) {
            std::printf(
                "%s: note: the newcomer's INIT to all never reached the crowd; every peer "
                "it lists it learned of otherwise\n",
                f.kind.c_str());
        }
    }
}

}  // namespace

// Optional argument: a receive buffer size (bytes) the newcomer's socket is set to before
// it announces itself, e.g. 212992 for what a kernel with Debian's default
// net.core.rmem_max grants the engine.
int main(int argc, char** argv) {
    if (!TestNetwork::Allowed()) {
        std::printf("zolt_join_bench: skipped: needs root (private network namespaces)\n");
        return 0;
    }
    const int receiveBuffer = argc > 1 ? std::atoi(argv[1]) : 0;
    const auto start = SteadyClock::now();
    const auto spread = std::min<std::chrono::microseconds>(
        kMembers * std::chrono::microseconds(200), std::chrono::milliseconds(500));
    std::vector<KindFigures> all;
    try {
        all.push_back(RunKind("plain", std::chrono::microseconds(0), receiveBuffer));
        all.push_back(RunKind("spread", spread, receiveBuffer));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zolt_join_bench: set-up failed: %s\n", e.what());
        return 1;
    }
    std::printf(
        "zolt_join_bench: %d peers, engine clock x%d, period %.0f s + %.0f s margin, "
        "spread answers within %lld ms\n",
        kMembers, kSpeed, kPeriod, kMargin, static_cast<long long>(spread.count() / 1000));
    if (receiveBuffer > 0) {
        std::printf("newcomer's receive buffer set to %d bytes before it announced itself\n",
                    receiveBuffer);
    }
    PrintTable(all);
    PrintDetails(all);
    std::printf("run took %.1f s\n",
                std::chrono::duration<double>(SteadyClock::now() - start).count());
    return 0;
}
