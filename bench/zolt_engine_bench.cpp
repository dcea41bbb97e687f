// Figures of a running engine, measured inside a private network of namespaces (needs
// root): receive throughput beside a bare recvfrom loop, CPU used while idle, and discovery
// latency beside one UDP round trip. Prints figures; asserts nothing.
#include <poll.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "testnetwork.h"
#include "zolt/client.h"
#include "zolt/datagram.h"
#include "zolt/message.h"

namespace {

using Clock = std::chrono::steady_clock;
const unsigned short kPort = 8989;
const unsigned short kEchoPort = 7777;

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Counts what an engine reports. messages and firstSend are atomic; the rest is guarded by
// m_lock.
class Counter : public zolt::MessageHandler,
                public zolt::HostConnectionHandler,
                public zolt::ConnectionDataHandler {
public:
    void HandleRecvData(zolt::HostId, const unsigned char*, size_t) override {}
    void HandleSendData(zolt::HostId, const unsigned char*, size_t) override {
        Clock::time_point none{};
        firstSend.compare_exchange_strong(none, Clock::now());
    }
    void HandleMessage(zolt::HostId, const zolt::Message&) override {
        messages.fetch_add(1, std::memory_order_relaxed);
    }
    void HandleHostConnect(zolt::HostId, const std::string&) override {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            ++connects;
            lastConnect = Clock::now();
        }
        m_changed.notify_all();
    }
    void HandleHostDisconnect(zolt::HostId, zolt::DisconnectionReason) override {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            ++disconnects;
        }
        m_changed.notify_all();
    }
    void HandleHostPing(zolt::HostId, time_t) override {}

    // Waits until the counter reaches target; false after timeout.
    bool WaitFor(int Counter::*counter, int target, std::chrono::milliseconds timeout) {
        std::unique_lock<std::mutex> lock(m_lock);
        return m_changed.wait_for(lock, timeout, [&] { return this->*counter >= target; });
    }

    int Connects() {
        std::lock_guard<std::mutex> lock(m_lock);
        return connects;
    }

    Clock::time_point LastConnect() {
        std::lock_guard<std::mutex> lock(m_lock);
        return lastConnect;
    }

    std::atomic<unsigned long long> messages{0};
    std::atomic<Clock::time_point> firstSend{};
    Clock::time_point lastConnect;
    int connects = 0;     // guarded by m_lock
    int disconnects = 0;  // guarded by m_lock

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
};

// An engine built and connected on its own thread inside a namespace.
class EngineThread {
public:
    EngineThread(const std::string& ns, const std::string& name, Counter& counter) {
        std::promise<void> ready;
        auto built = ready.get_future();
        m_thread = std::thread([&, ns, name] {
            EnterNamespace(ns);
            m_engine = std::make_unique<zolt::Client>(name, zolt::Status(), kPort);
            m_engine->RegisterMessageHandler(&counter);
            m_engine->RegisterHostConnectionHandler(&counter);
            m_engine->RegisterConnectionDataHandler(&counter);
            ready.set_value();
            std::unique_lock<std::mutex> lock(m_lock);
            m_go.wait(lock, [this] { return m_start; });
            lock.unlock();
            if (!m_engine->Connect()) {
                std::fprintf(stderr, "Connect failed in %s\n", ns.c_str());
            }
        });
        built.wait();
    }
    ~EngineThread() {
        Start();
        m_engine->Disconnect();
        m_thread.join();
    }
    void Start() {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_start = true;
        }
        m_go.notify_all();
    }
    zolt::Client& Engine() { return *m_engine; }
    std::thread::native_handle_type Handle() { return m_thread.native_handle(); }

private:
    std::unique_ptr<zolt::Client> m_engine;
    std::mutex m_lock;
    std::condition_variable m_go;
    bool m_start = false;  // guarded by m_lock
    std::thread m_thread;
};

// Blasts one datagram at a destination from a socket in the sender's namespace until stopped.
class Blaster {
public:
    Blaster(const std::string& ns, const std::vector<unsigned char>& datagram, SockAddr to)
        : m_sock(OpenSocketIn(ns, 0)), m_thread([this, datagram, to] {
              while (!m_stop.load(std::memory_order_relaxed)) {
                  try {
                      m_sock->SendTo(datagram.data(), datagram.size(), to);
                  } catch (const SockException&) {
                      // A full queue: try again.
                  }
              }
          }) {}
    ~Blaster() {
        m_stop = true;
        m_thread.join();
    }

private:
    std::unique_ptr<SockUDP> m_sock;
    std::atomic<bool> m_stop{false};  // set by the owner, read by the sending thread
    std::thread m_thread;
};

const std::chrono::milliseconds kWarmUp(300);
const std::chrono::seconds kSample(2);

// Valid datagrams per second a connected engine delivers to its observer.
double EngineRate(const TestNetwork& net, const std::vector<unsigned char>& datagram) {
    Counter counter;
    EngineThread receiver(net.Namespace(2), "receiver", counter);
    receiver.Start();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    Blaster blaster(net.Namespace(1), datagram, SockAddr(net.Address(2), kPort));
    std::this_thread::sleep_for(kWarmUp);
    const auto before = counter.messages.load();
    const auto start = Clock::now();
    std::this_thread::sleep_for(kSample);
    const auto after = counter.messages.load();
    return static_cast<double>(after - before) / Seconds(Clock::now() - start);
}

// Datagrams per second a plain blocking recvfrom loop takes from the same sender.
double BareRate(const TestNetwork& net, const std::vector<unsigned char>& datagram) {
    auto sock = OpenSocketIn(net.Namespace(2), kPort);
    const timeval limit{0, 100000};
    sock->SetOpt(SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    std::atomic<unsigned long long> received{0};
    std::atomic<bool> stop{false};
    std::thread loop([&] {
        unsigned char buf[zolt::kMaxDatagramSize];
        sockaddr_in from{};
        while (!stop.load(std::memory_order_relaxed)) {
            socklen_t len = sizeof from;
            if (recvfrom(sock->sock(), buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from),
                         &len) > 0) {
                received.fetch_add(1, std::memory_order_relaxed);
            }
        }
    });
    double rate = 0;
    {
        Blaster blaster(net.Namespace(1), datagram, SockAddr(net.Address(2), kPort));
        std::this_thread::sleep_for(kWarmUp);
        const auto before = received.load();
        const auto start = Clock::now();
        std::this_thread::sleep_for(kSample);
        rate = static_cast<double>(received.load() - before) / Seconds(Clock::now() - start);
    }
    stop = true;
    loop.join();
    return rate;
}

void Throughput(const TestNetwork& net) {
    const auto framed = zolt::FramePacket(zolt::Message(std::string(64, 'm')), 1);
    const std::vector<unsigned char> datagram(framed->Raw(), framed->Raw() + framed->Size());
    std::vector<double> engine;
    std::vector<double> bare;
    for (int round = 0; round < 3; ++round) {
        engine.push_back(EngineRate(net, datagram));
        bare.push_back(BareRate(net, datagram));
    }
    const double e = Median(engine);
    const double b = Median(bare);
    std::printf("throughput.engine_datagrams_per_s %.0f\n", e);
    std::printf("throughput.bare_recvfrom_datagrams_per_s %.0f\n", b);
    std::printf("throughput.ratio_engine_to_bare %.2f (target >= 0.8)\n", e / b);
}

double ThreadCpuSeconds(pthread_t thread) {
    clockid_t id;
    timespec used{};
    if (pthread_getcpuclockid(thread, &id) != 0 || clock_gettime(id, &used) != 0) {
        return -1;
    }
    return used.tv_sec + used.tv_nsec / 1e9;
}

double ProcessCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec +
           usage.ru_stime.tv_usec / 1e6;
}

void IdleCpu(const TestNetwork& net, int seconds) {
    Counter counter;
    EngineThread idle(net.Namespace(1), "idle", counter);
    idle.Start();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const double threadBefore = ThreadCpuSeconds(idle.Handle());
    const double processBefore = ProcessCpuSeconds();
    const auto start = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const double wall = Seconds(Clock::now() - start);
    const double thread = ThreadCpuSeconds(idle.Handle()) - threadBefore;
    const double process = ProcessCpuSeconds() - processBefore;
    std::printf("idle.seconds %.1f\n", wall);
    std::printf("idle.engine_thread_cpu_percent %.4f (target < 0.1)\n", 100 * thread / wall);
    std::printf("idle.process_cpu_percent %.4f\n", 100 * process / wall);
}

// Median UDP round trip of an 8-byte datagram between namespaces 1 and 2.
double RoundTrip(const TestNetwork& net) {
    auto echo = OpenSocketIn(net.Namespace(2), kEchoPort);
    auto client = OpenSocketIn(net.Namespace(1), 0);
    std::atomic<bool> stop{false};
    std::thread echoer([&] {
        unsigned char buf[64];
        while (!stop) {
            if (!echo->IsDataAvailable(100000)) {
                continue;
            }
            SockAddr from;
            const int got = echo->RecvFrom(buf, sizeof buf, from);
            echo->SendTo(buf, static_cast<size_t>(got), from);
        }
    });
    std::vector<double> trips;
    const unsigned char ping[8] = {'r', 't', 't'};
    unsigned char buf[64];
    for (int i = 0; i < 200; ++i) {
        const auto start = Clock::now();
        client->SendTo(ping, sizeof ping, SockAddr(net.Address(2), kEchoPort));
        if (!client->IsDataAvailable(1000000)) {
            continue;
        }
        SockAddr from;
        client->RecvFrom(buf, sizeof buf, from);
        trips.push_back(Seconds(Clock::now() - start));
    }
    stop = true;
    echoer.join();
    return trips.empty() ? -1 : Median(trips);
}

// From Connect on A until both A and B have reported each other.
void Discovery(const TestNetwork& net) {
    Counter onB;
    EngineThread b(net.Namespace(2), "bob", onB);
    b.Start();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    std::vector<double> latencies;
    std::vector<double> setups;
    std::vector<double> onBs;
    for (int i = 0; i < 20; ++i) {
        Counter onA;
        {
            EngineThread a(net.Namespace(1), "alice", onA);
            const int seenOnB = onB.Connects();
            const auto start = Clock::now();
            a.Start();
            const bool both = onA.WaitFor(&Counter::connects, 1, std::chrono::seconds(5)) &&
                              onB.WaitFor(&Counter::connects, seenOnB + 1, std::chrono::seconds(5));
            if (both) {
                latencies.push_back(Seconds(Clock::now() - start));
                setups.push_back(Seconds(onA.firstSend.load() - start));
                onBs.push_back(Seconds(onB.LastConnect() - start));
            }
        }
        // A's BYE has reached B before the next round starts.
        onB.WaitFor(&Counter::disconnects, i + 1, std::chrono::seconds(5));
    }
    const double rtt = RoundTrip(net);
    const double discovery = latencies.empty() ? -1 : Median(latencies);
    std::printf("discovery.median_ms %.3f (over %zu runs)\n", discovery * 1e3, latencies.size());
    std::printf("discovery.connect_to_first_send_ms %.3f (socket set-up, thread wake-up)\n",
                Median(setups) * 1e3);
    std::printf("discovery.connect_to_listed_on_B_ms %.3f\n", Median(onBs) * 1e3);
    std::printf("discovery.udp_round_trip_ms %.3f\n", rtt * 1e3);
    std::printf("discovery.in_round_trips %.2f (target < 2)\n", discovery / rtt);
}

}  // namespace

int main(int argc, char** argv) {
    if (!TestNetwork::Allowed()) {
        std::printf("zolt_engine_bench: needs root for network namespaces; skipped\n");
        return 0;
    }
    const int idleSeconds = argc > 1 ? std::atoi(argv[1]) : 10;
    try {
        TestNetwork net("zb", 2);
        Throughput(net);
        Discovery(net);
        IdleCpu(net, idleSeconds);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zolt_engine_bench: %s\n", e.what());
        return 1;
    }
    return 0;
}
