// Figures of a running engine, measured inside a private network of namespaces (needs
// root): receive rate beside bare recvmmsg and recvfrom loops under one sendmmsg flood,
// discovery latency beside warm and cold UDP round trips with a breakdown of where its time
// goes, and CPU used while idle. Prints figures; asserts nothing.
//
// Usage: zolt_engine_bench [idle seconds (10)] [rate rounds (5)]
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <netinet/udp.h>
#include <poll.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "testnetwork.h"
#include "addresswatch.h"
#include "zolt/client.h"
#include "zolt/datagram.h"
#include "zolt/localinterfaces.h"
#include "zolt/message.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
const unsigned short kPort = 8989;
const unsigned short kEchoPort = 7777;
// Datagrams per sendmmsg and recvmmsg call; the engine takes as many per wake-up.
const unsigned kBatch = 64;
// The engine asks for this receive buffer; the bare loops get the same.
const int kReceiveBuffer = 4 << 20;

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// The median of a set of samples and its extremes; all -1 for no sample.
struct Spread {
    double median = -1;
    double low = -1;
    double high = -1;
    size_t count = 0;
};

Spread SpreadOf(std::vector<double> values) {
    Spread spread;
    if (values.empty()) {
        return spread;
    }
    std::sort(values.begin(), values.end());
    spread.median = values[values.size() / 2];
    spread.low = values.front();
    spread.high = values.back();
    spread.count = values.size();
    return spread;
}

// "key median (low-high, n=count) note", the values scaled and printed with format.
void Print(const char* key, const Spread& spread, double scale, const char* format,
           const char* note = "") {
    const std::string f =
        std::string("%s ") + format + " (" + format + "-" + format + ", n=%zu)%s%s\n";
    std::printf(f.c_str(), key, spread.median * scale, spread.low * scale, spread.high * scale,
                spread.count, *note ? " " : "", note);
}

void PrintLoad(const char* when) {
    double load[3] = {-1, -1, -1};
    getloadavg(load, 3);
    std::printf("machine.load_average_%s %.2f %.2f %.2f (1, 5, 15 min; %u cores)\n", when, load[0],
                load[1], load[2], std::thread::hardware_concurrency());
}

// Runs work on a short-lived thread inside the named namespace; rethrows what it throws.
void RunIn(const std::string& ns, const std::function<void()>& work) {
    std::exception_ptr failure;
    std::thread worker([&] {
        try {
            EnterNamespace(ns);
            work();
        } catch (...) {
            failure = std::current_exception();
        }
    });
    worker.join();
    if (failure) {
        std::rethrow_exception(failure);
    }
}

// Runs the ip tool with arguments; throws when it fails.
void RunIp(const std::vector<std::string>& arguments) {
    std::vector<char*> argv{const_cast<char*>("ip")};
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    pid_t child = -1;
    int status = 0;
    if (posix_spawnp(&child, "ip", nullptr, nullptr, argv.data(), environ) != 0 ||
        waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        throw std::runtime_error("ip " + arguments.front() + " ... failed");
    }
}

// Forgets every neighbour (ARP) entry of the namespaces, so that the next unicast between
// them is a first contact again.
void ForgetNeighbours(const std::vector<std::string>& namespaces) {
    for (const std::string& ns : namespaces) {
        RunIp({"-n", ns, "neigh", "flush", "all"});
    }
}

// Datagrams that the calling thread's namespace dropped because a socket's buffer was full.
unsigned long long ReceiveBufferDrops() {
    std::ifstream snmp("/proc/thread-self/net/snmp");
    std::string names;
    std::string values;
    while (std::getline(snmp, names) && std::getline(snmp, values)) {
        if (names.rfind("Udp:", 0) != 0) {
            continue;
        }
        std::istringstream n(names);
        std::istringstream v(values);
        std::string name;
        std::string value;
        while (n >> name && v >> value) {
            if (name == "RcvbufErrors") {
                return std::stoull(value);
            }
        }
    }
    return 0;
}

unsigned long long ReceiveBufferDropsIn(const std::string& ns) {
    unsigned long long drops = 0;
    RunIn(ns, [&] { drops = ReceiveBufferDrops(); });
    return drops;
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

// Counts the messages an engine delivers and tells when it has listed a peer or seen one
// leave. messages is atomic; the rest is guarded by m_lock.
class Counter : public zolt::MessageHandler, public zolt::HostConnectionHandler {
public:
    void HandleMessage(zolt::HostId, const zolt::Message&) override {
        messages.fetch_add(1, std::memory_order_relaxed);
    }
    void HandleHostConnect(zolt::HostId, const std::string&) override { bump(&Counter::connects); }
    void HandleHostDisconnect(zolt::HostId, zolt::DisconnectionReason) override {
        bump(&Counter::disconnects);
    }
    void HandleHostPing(zolt::HostId, time_t) override {}

    // Waits until the counter reaches target; false after timeout.
    bool WaitFor(int Counter::*counter, int target, std::chrono::milliseconds timeout) {
        std::unique_lock<std::mutex> lock(m_lock);
        return m_changed.wait_for(lock, timeout, [&] { return this->*counter >= target; });
    }

    int Count(int Counter::*counter) {
        std::lock_guard<std::mutex> lock(m_lock);
        return this->*counter;
    }

    std::atomic<unsigned long long> messages{0};
    int connects = 0;     // guarded by m_lock
    int disconnects = 0;  // guarded by m_lock

private:
    void bump(int Counter::*counter) {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            ++(this->*counter);
        }
        m_changed.notify_all();
    }

    std::mutex m_lock;
    std::condition_variable m_changed;
};

// A moment of the monotonic clock as a number, so that threads can hand it over atomically;
// 0 = not yet.
using Moment = std::atomic<Clock::rep>;

void Stamp(Moment& moment) {
    moment = Clock::now().time_since_epoch().count();
}

// Stamps only the first time since the moment was reset to 0.
void StampOnce(Moment& moment) {
    Clock::rep none = 0;
    moment.compare_exchange_strong(none, Clock::now().time_since_epoch().count());
}

Clock::time_point At(const Moment& moment) {
    return Clock::time_point(Clock::duration(moment.load()));
}

// The first moment of each discovery event on one engine since the last Reset, stamped on
// the engine's thread.
class DiscoveryProbe : public zolt::ConnectionDataHandler, public zolt::HostConnectionHandler {
public:
    void HandleRecvData(zolt::HostId, const unsigned char* data, size_t) override {
        if (zolt::PacketTypeOf(data) == zolt::PACKET_INIT) {
            StampOnce(initReceived);
        }
    }
    void HandleSendData(zolt::HostId, const unsigned char* data, size_t) override {
        if (zolt::PacketTypeOf(data) == zolt::PACKET_INIT) {
            StampOnce(initSent);
        }
    }
    void HandleHostConnect(zolt::HostId, const std::string&) override { StampOnce(listed); }
    void HandleHostDisconnect(zolt::HostId, zolt::DisconnectionReason) override {}
    void HandleHostPing(zolt::HostId, time_t) override {}

    // Only while the engine sends and receives nothing.
    void Reset() {
        initSent = 0;
        initReceived = 0;
        listed = 0;
    }

    Moment initSent{0};
    Moment initReceived{0};
    Moment listed{0};
};

// An engine built on its own thread inside a namespace; Start() lets that thread open and
// run it. The thread calls Open() and Run() itself, which is all that Connect() does, so as
// to stamp the moments around Open.
class EngineThread {
public:
    EngineThread(const std::string& ns, const std::string& name,
                 const std::function<void(zolt::Client&)>& attach) {
        std::promise<void> ready;
        auto built = ready.get_future();
        m_thread = std::thread([&, ns, name] {
            EnterNamespace(ns);
            m_engine = std::make_unique<zolt::Client>(name, zolt::Status(), kPort);
            attach(*m_engine);
            ready.set_value();
            waitFor(&EngineThread::m_start);
            Stamp(opening);
            const bool open = m_engine->Open();
            Stamp(opened);
            set(&EngineThread::m_openDone);
            if (!open) {
                std::fprintf(stderr, "Open failed in %s\n", ns.c_str());
                return;
            }
            m_engine->Run();
        });
        built.wait();
    }
    ~EngineThread() {
        Start();
        // A stop asked for before Open would be lost, and the run would never end.
        waitFor(&EngineThread::m_openDone);
        m_engine->Disconnect();
        m_thread.join();
    }
    void Start() { set(&EngineThread::m_start); }
    std::thread::native_handle_type Handle() { return m_thread.native_handle(); }

    Moment opening{0};
    Moment opened{0};

private:
    void set(bool EngineThread::*flag) {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            this->*flag = true;
        }
        m_changed.notify_all();
    }
    void waitFor(bool EngineThread::*flag) {
        std::unique_lock<std::mutex> lock(m_lock);
        m_changed.wait(lock, [&] { return this->*flag; });
    }

    std::unique_ptr<zolt::Client> m_engine;
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_start = false;     // guarded by m_lock
    bool m_openDone = false;  // guarded by m_lock
    std::thread m_thread;
};

// ---- Receive rate ------------------------------------------------------------------------

// Floods one destination with copies of a datagram from a socket in its own namespace until
// destroyed. Each sendmmsg call hands kSegmentedSends buffers of kBatch copies to the kernel,
// which cuts each buffer into kBatch datagrams of the original size (UDP segmentation
// offload): the receiver gets the same single datagrams as from kBatch plain sends, while the
// sending side, which on a veth link also runs the receiving side's network stack, pays for
// one pass per buffer instead of one per datagram. Fast enough to keep a receiver's buffer
// full on this machine, which one plain sendmmsg loop is not.
class Flood {
public:
    Flood(const std::string& ns, const std::vector<unsigned char>& datagram, const SockAddr& to)
        : m_sock(OpenSocketIn(ns, 0)) {
        const int segment = static_cast<int>(datagram.size());
        m_sock->SetOpt(SOL_UDP, UDP_SEGMENT, &segment, sizeof segment);
        for (unsigned i = 0; i < kBatch; ++i) {
            m_buffer.insert(m_buffer.end(), datagram.begin(), datagram.end());
        }
        m_thread = std::thread([this, to] { run(to); });
    }
    ~Flood() {
        m_stop = true;
        m_thread.join();
    }
    unsigned long long Sent() const { return m_sent.load(std::memory_order_relaxed); }

private:
    static const unsigned kSegmentedSends = 8;

    void run(const SockAddr& to) {
        sockaddr_in target = *to.addr();
        iovec whole{m_buffer.data(), m_buffer.size()};
        std::vector<mmsghdr> messages(kSegmentedSends);
        for (auto& message : messages) {
            message.msg_hdr.msg_name = &target;
            message.msg_hdr.msg_namelen = sizeof target;
            message.msg_hdr.msg_iov = &whole;
            message.msg_hdr.msg_iovlen = 1;
        }
        while (!m_stop.load(std::memory_order_relaxed)) {
            const int sent = sendmmsg(m_sock->sock(), messages.data(), kSegmentedSends, 0);
            if (sent > 0) {
                m_sent.fetch_add(static_cast<unsigned>(sent) * kBatch, std::memory_order_relaxed);
            }
        }
    }

    std::unique_ptr<SockUDP> m_sock;
    std::vector<unsigned char> m_buffer;  // kBatch copies of the datagram, back to back
    std::atomic<unsigned long long> m_sent{0};
    std::atomic<bool> m_stop{false};  // set by the owner, read by the sending thread
    std::thread m_thread;             // started once the buffer is ready
};

// A loop that takes the flood, seen from outside: what it has taken and the CPU its thread
// has used.
class Receiver {
public:
    virtual ~Receiver() = default;
    virtual unsigned long long Received() const = 0;
    virtual pthread_t Thread() = 0;
};

// A connected engine in the namespace; what it delivers to its message observer counts.
class EngineReceiver : public Receiver {
public:
    explicit EngineReceiver(const std::string& ns)
        : m_engine(ns, "receiver",
                   [this](zolt::Client& engine) { engine.RegisterMessageHandler(&m_counter); }) {
        m_engine.Start();
    }
    unsigned long long Received() const override { return m_counter.messages.load(); }
    pthread_t Thread() override { return m_engine.Handle(); }

private:
    Counter m_counter;
    EngineThread m_engine;
};

// Receive buffers for kBatch datagrams of the engine's maximum size, laid out once.
class BatchBuffers {
public:
    BatchBuffers()
        : m_buffers(kBatch * zolt::kMaxDatagramSize),
          m_vectors(kBatch),
          m_sources(kBatch),
          m_messages(kBatch) {
        for (unsigned i = 0; i < kBatch; ++i) {
            m_vectors[i] = iovec{&m_buffers[i * zolt::kMaxDatagramSize], zolt::kMaxDatagramSize};
            m_messages[i].msg_hdr.msg_name = &m_sources[i];
            m_messages[i].msg_hdr.msg_iov = &m_vectors[i];
            m_messages[i].msg_hdr.msg_iovlen = 1;
        }
    }
    // The headers, ready for the next recvmmsg call.
    mmsghdr* Next() {
        for (auto& message : m_messages) {
            message.msg_hdr.msg_namelen = sizeof(sockaddr_in);
        }
        return m_messages.data();
    }

private:
    std::vector<unsigned char> m_buffers;
    std::vector<iovec> m_vectors;
    std::vector<sockaddr_in> m_sources;
    std::vector<mmsghdr> m_messages;
};

// The fastest plain loop: recvmmsg blocks until a datagram is there (MSG_WAITFORONE), then
// takes whatever else waits, up to kBatch; under load that is one system call per batch.
void RecvmmsgLoop(int fd, std::atomic<unsigned long long>& received,
                  const std::atomic<bool>& stop) {
    BatchBuffers batch;
    while (!stop.load(std::memory_order_relaxed)) {
        const int got = recvmmsg(fd, batch.Next(), kBatch, MSG_WAITFORONE, nullptr);
        if (got > 0) {
            received.fetch_add(static_cast<unsigned>(got), std::memory_order_relaxed);
        }
    }
}

// The engine's system calls without the engine: poll until the socket is readable, then take
// up to kBatch waiting datagrams without waiting; two system calls per batch under load.
void PollRecvmmsgLoop(int fd, std::atomic<unsigned long long>& received,
                      const std::atomic<bool>& stop) {
    BatchBuffers batch;
    while (!stop.load(std::memory_order_relaxed)) {
        pollfd entry{fd, POLLIN, 0};
        if (poll(&entry, 1, 100) <= 0) {
            continue;
        }
        const int got = recvmmsg(fd, batch.Next(), kBatch, MSG_DONTWAIT, nullptr);
        if (got > 0) {
            received.fetch_add(static_cast<unsigned>(got), std::memory_order_relaxed);
        }
    }
}

// One blocking recvfrom per datagram.
void RecvfromLoop(int fd, std::atomic<unsigned long long>& received,
                  const std::atomic<bool>& stop) {
    unsigned char buf[zolt::kMaxDatagramSize];
    sockaddr_in from{};
    while (!stop.load(std::memory_order_relaxed)) {
        socklen_t length = sizeof from;
        if (recvfrom(fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &length) > 0) {
            received.fetch_add(1, std::memory_order_relaxed);
        }
    }
}

using BareLoop = void (*)(int, std::atomic<unsigned long long>&, const std::atomic<bool>&);

// A bare loop on a plain socket bound to the engine's port, with the engine's receive buffer.
class BareReceiver : public Receiver {
public:
    BareReceiver(const std::string& ns, BareLoop loop) : m_sock(OpenSocketIn(ns, kPort)) {
        // Wakes a waiting loop now and then to see the stop request.
        const timeval limit{0, 100000};
        m_sock->SetOpt(SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        m_sock->SetOpt(SOL_SOCKET, SO_RCVBUF, &kReceiveBuffer, sizeof kReceiveBuffer);
        m_thread = std::thread([this, loop] { loop(m_sock->sock(), m_received, m_stop); });
    }
    ~BareReceiver() override {
        m_stop = true;
        m_thread.join();
    }
    unsigned long long Received() const override { return m_received.load(); }
    pthread_t Thread() override { return m_thread.native_handle(); }

private:
    std::unique_ptr<SockUDP> m_sock;
    std::atomic<unsigned long long> m_received{0};
    std::atomic<bool> m_stop{false};
    std::thread m_thread;  // started once the socket is set up
};

const std::chrono::milliseconds kReceiverSettle(100);
const std::chrono::milliseconds kWarmUp(300);
const std::chrono::milliseconds kSample(1500);

// One sample of a receiver under the flood, per second of the sample.
struct RateSample {
    double received = 0;
    double offered = 0;
    double bufferDrops = 0;
    double cpuPerDatagram = 0;  // seconds of the receiving thread per datagram taken
};

RateSample MeasureRate(const TestNetwork& net, Receiver& receiver,
                       const std::vector<unsigned char>& datagram) {
    std::this_thread::sleep_for(kReceiverSettle);
    Flood flood(net.Namespace(1), datagram, SockAddr(net.Address(2), kPort));
    std::this_thread::sleep_for(kWarmUp);
    const auto received = receiver.Received();
    const auto sent = flood.Sent();
    const auto drops = ReceiveBufferDropsIn(net.Namespace(2));
    const double cpu = ThreadCpuSeconds(receiver.Thread());
    const auto start = Clock::now();
    std::this_thread::sleep_for(kSample);
    const double wall = Seconds(Clock::now() - start);
    const double taken = static_cast<double>(receiver.Received() - received);
    RateSample sample;
    sample.received = taken / wall;
    sample.offered = static_cast<double>(flood.Sent() - sent) / wall;
    sample.bufferDrops = static_cast<double>(ReceiveBufferDropsIn(net.Namespace(2)) - drops) / wall;
    sample.cpuPerDatagram = taken > 0 ? (ThreadCpuSeconds(receiver.Thread()) - cpu) / taken : -1;
    return sample;
}

// The samples of one kind of receiver over the rounds.
struct RateSeries {
    std::vector<double> received;
    std::vector<double> offered;
    std::vector<double> bufferDrops;
    std::vector<double> cpuPerDatagram;

    void Add(const RateSample& sample) {
        received.push_back(sample.received);
        offered.push_back(sample.offered);
        bufferDrops.push_back(sample.bufferDrops);
        cpuPerDatagram.push_back(sample.cpuPerDatagram);
    }
    void Report(const std::string& name) const {
        const std::string key = "rate." + name;
        Print((key + ".datagrams_per_s").c_str(), SpreadOf(received), 1, "%.0f");
        Print((key + ".offered_per_s").c_str(), SpreadOf(offered), 1, "%.0f");
        Print((key + ".buffer_drops_per_s").c_str(), SpreadOf(bufferDrops), 1, "%.0f");
        Print((key + ".thread_cpu_ns_per_datagram").c_str(), SpreadOf(cpuPerDatagram), 1e9, "%.0f");
    }
};

RateSample MeasureBare(const TestNetwork& net, BareLoop loop,
                       const std::vector<unsigned char>& datagram) {
    BareReceiver receiver(net.Namespace(2), loop);
    return MeasureRate(net, receiver, datagram);
}

// Each round measures the engine, then the bare loops, each under a fresh flood from the
// same sender; the ratios are taken within a round, so that the machine's load drifts less
// between the two sides of one ratio. The sender is not listed by the engine, as before.
void ReceiveRate(const TestNetwork& net, int rounds) {
    const auto framed = zolt::FramePacket(zolt::Message(std::string(64, 'm')), 1);
    const std::vector<unsigned char> datagram(framed->Raw(), framed->Raw() + framed->Size());
    RateSeries engine;
    RateSeries recvmmsgLoop;
    RateSeries pollLoop;
    RateSeries recvfromLoop;
    std::vector<double> ratioMmsg;
    std::vector<double> ratioPoll;
    std::vector<double> ratioFrom;
    std::vector<double> cpuRatio;
    for (int round = 0; round < rounds; ++round) {
        RateSample e;
        {
            EngineReceiver receiver(net.Namespace(2));
            e = MeasureRate(net, receiver, datagram);
        }
        const RateSample m = MeasureBare(net, RecvmmsgLoop, datagram);
        const RateSample p = MeasureBare(net, PollRecvmmsgLoop, datagram);
        const RateSample f = MeasureBare(net, RecvfromLoop, datagram);
        engine.Add(e);
        recvmmsgLoop.Add(m);
        pollLoop.Add(p);
        recvfromLoop.Add(f);
        ratioMmsg.push_back(e.received / m.received);
        ratioPoll.push_back(e.received / p.received);
        ratioFrom.push_back(e.received / f.received);
        cpuRatio.push_back(e.cpuPerDatagram / m.cpuPerDatagram);
    }
    engine.Report("engine");
    recvmmsgLoop.Report("bare_recvmmsg");
    pollLoop.Report("bare_poll_recvmmsg");
    recvfromLoop.Report("bare_recvfrom");
    Print("rate.ratio_engine_to_bare_recvmmsg", SpreadOf(ratioMmsg), 1, "%.2f", "(target >= 0.8)");
    Print("rate.ratio_engine_to_bare_poll_recvmmsg", SpreadOf(ratioPoll), 1, "%.2f");
    Print("rate.ratio_engine_to_bare_recvfrom", SpreadOf(ratioFrom), 1, "%.2f");
    Print("rate.cpu_per_datagram_engine_to_bare_recvmmsg", SpreadOf(cpuRatio), 1, "%.2f");
}

// What one read of the engine's clock costs here; the engine reads it several times for
// each datagram it takes.
void ClockRead() {
    const int reads = 1000000;
    const auto start = Clock::now();
    for (int i = 0; i < reads; ++i) {
        std::chrono::system_clock::now();  // a call into the C library: never left out
    }
    const double each = Seconds(Clock::now() - start) / reads;
    std::printf("machine.clock_read_ns %.0f (std::chrono::system_clock::now)\n", each * 1e9);
}

// ---- Discovery -------------------------------------------------------------------------

// An echo on a plain socket in its own namespace that answers every datagram unicast to its
// sender, stamping when it has taken the datagram (and is about to answer).
class Echo {
public:
    explicit Echo(const std::string& ns)
        : m_sock(OpenSocketIn(ns, kEchoPort)), m_thread([this] { run(); }) {}
    ~Echo() {
        m_stop = true;
        m_thread.join();
    }

    Moment took{0};

private:
    void run() {
        unsigned char buf[64];
        while (!m_stop) {
            if (!m_sock->IsDataAvailable(100000)) {
                continue;
            }
            SockAddr from;
            const int got = m_sock->RecvFrom(buf, sizeof buf, from);
            Stamp(took);
            m_sock->SendTo(buf, static_cast<size_t>(got), from);
        }
    }

    std::unique_ptr<SockUDP> m_sock;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;  // last: runs on the members above
};

// Median round trip of an 8-byte datagram between namespaces 1 and 2, ping-ponged 200
// times, so that both threads and the neighbour entries are warm.
double WarmRoundTrip(const TestNetwork& net) {
    Echo echo(net.Namespace(2));
    auto client = OpenSocketIn(net.Namespace(1), 0);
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
    return SpreadOf(trips).median;
}

// Legs of one cold exchange, in seconds.
struct ColdLegs {
    std::vector<double> total;
    std::vector<double> out;   // A sends → B has taken it (B was blocked in poll)
    std::vector<double> back;  // B has taken it → A has B's answer (A was blocked in poll)
};

const std::chrono::milliseconds kIdleBeforeContact(30);
const int kColdExchanges = 15;

// An exchange shaped like discovery's: A broadcasts 8 bytes on the LAN, B answers unicast.
// Both threads have been blocked in poll for kIdleBeforeContact; with forget, neither
// namespace knows the other's link address, so B's answer waits for an ARP resolution.
ColdLegs ColdRoundTrips(const TestNetwork& net, bool forget) {
    Echo echo(net.Namespace(2));
    auto client = OpenSocketIn(net.Namespace(1), 0);
    const int enable = 1;
    client->SetOpt(SOL_SOCKET, SO_BROADCAST, &enable, sizeof enable);
    const SockAddr lan(net.Address(255), kEchoPort);
    ColdLegs legs;
    const unsigned char ping[8] = {'c', 'o', 'l', 'd'};
    unsigned char buf[64];
    for (int i = 0; i < kColdExchanges; ++i) {
        if (forget) {
            ForgetNeighbours({net.Namespace(1), net.Namespace(2)});
        }
        std::this_thread::sleep_for(kIdleBeforeContact);
        const auto start = Clock::now();
        client->SendTo(ping, sizeof ping, lan);
        if (!client->IsDataAvailable(1000000)) {
            continue;
        }
        SockAddr from;
        client->RecvFrom(buf, sizeof buf, from);
        const auto end = Clock::now();
        legs.total.push_back(Seconds(end - start));
        legs.out.push_back(Seconds(At(echo.took) - start));
        legs.back.push_back(Seconds(end - At(echo.took)));
    }
    return legs;
}

// Steps of one discovery round, in seconds, from A's thread calling Open.
struct DiscoveryRound {
    double total;     // until both sides have listed each other
    double open;      // Open: socket, bind, options
    double announce;  // Run until A's INIT is handed to the socket: netlink watch, interfaces
    double reachB;    // A's INIT → B has taken it: transit, B's wake-up
    double answerB;   // B has taken it → B's answering INIT handed to the socket
    double reachA;    // B's INIT → A has taken it: ARP on a first contact, A's wake-up
    double listA;     // A has taken B's INIT → A listed B
    double network;   // from A's INIT handed to the socket until both listed
};

DiscoveryRound Steps(const EngineThread& a, const DiscoveryProbe& onA, const DiscoveryProbe& onB) {
    const auto opening = At(a.opening);
    DiscoveryRound r;
    r.total = Seconds(std::max(At(onA.listed), At(onB.listed)) - opening);
    r.open = Seconds(At(a.opened) - opening);
    r.announce = Seconds(At(onA.initSent) - At(a.opened));
    r.reachB = Seconds(At(onB.initReceived) - At(onA.initSent));
    r.answerB = Seconds(At(onB.initSent) - At(onB.initReceived));
    r.reachA = Seconds(At(onA.initReceived) - At(onB.initSent));
    r.listA = Seconds(At(onA.listed) - At(onA.initReceived));
    r.network = r.total - r.open - r.announce;
    return r;
}

// One discovery: A opens and runs while B has been running idle; returns false when the
// two did not list each other within 5 s.
bool DiscoverOnce(const TestNetwork& net, DiscoveryProbe& onB, Counter& countOnB,
                  DiscoveryRound& round) {
    DiscoveryProbe onA;
    Counter countOnA;
    const int listedOnB = countOnB.Count(&Counter::connects);
    const int byesOnB = countOnB.Count(&Counter::disconnects);
    bool listed = false;
    {
        EngineThread a(net.Namespace(1), "alice", [&](zolt::Client& engine) {
            engine.RegisterHostConnectionHandler(&onA);
            engine.RegisterConnectionDataHandler(&onA);
            engine.RegisterHostConnectionHandler(&countOnA);
        });
        std::this_thread::sleep_for(kIdleBeforeContact);
        onB.Reset();
        a.Start();
        // A lists B last, so this thread is woken once, after the round.
        listed = countOnA.WaitFor(&Counter::connects, 1, std::chrono::seconds(5)) &&
                 countOnB.WaitFor(&Counter::connects, listedOnB + 1, std::chrono::seconds(5));
        if (listed) {
            round = Steps(a, onA, onB);
        }
    }
    // A's BYE has reached B before the next round starts.
    countOnB.WaitFor(&Counter::disconnects, byesOnB + 1, std::chrono::seconds(5));
    return listed;
}

struct DiscoverySeries {
    std::vector<double> total, open, announce, reachB, answerB, reachA, listA, network;

    void Add(const DiscoveryRound& r) {
        total.push_back(r.total);
        open.push_back(r.open);
        announce.push_back(r.announce);
        reachB.push_back(r.reachB);
        answerB.push_back(r.answerB);
        reachA.push_back(r.reachA);
        listA.push_back(r.listA);
        network.push_back(r.network);
    }
    void Report(const std::string& kind) const {
        const std::string key = "discovery." + kind;
        Print((key + ".total_us").c_str(), SpreadOf(total), 1e6, "%.1f",
              "(A calls Open -> both listed)");
        Print((key + ".1_open_us").c_str(), SpreadOf(open), 1e6, "%.1f", "(socket, bind, options)");
        Print((key + ".2_announce_us").c_str(), SpreadOf(announce), 1e6, "%.1f",
              "(Run: netlink watch, getifaddrs, until A's INIT is handed to the socket)");
        Print((key + ".3_reach_B_us").c_str(), SpreadOf(reachB), 1e6, "%.1f",
              "(A's INIT on the wire, B wakes up and takes it)");
        Print((key + ".4_B_answers_us").c_str(), SpreadOf(answerB), 1e6, "%.1f",
              "(B until its answering INIT is handed to the socket)");
        Print((key + ".5_reach_A_us").c_str(), SpreadOf(reachA), 1e6, "%.1f",
              "(B's answer on the wire, ARP on a first contact, A wakes up and takes it)");
        Print((key + ".6_A_lists_us").c_str(), SpreadOf(listA), 1e6, "%.1f");
        Print((key + ".after_announce_us").c_str(), SpreadOf(network), 1e6, "%.1f", "(steps 3-6)");
    }
};

const int kDiscoveryRounds = 15;

// Reads an address dump's answers until its end, keeping each address's interface label.
void collectLabels(int fd, std::vector<std::string>& labels) {
    alignas(nlmsghdr) char buf[16384];
    for (;;) {
        const ssize_t got = recv(fd, buf, sizeof buf, 0);
        if (got <= 0) {
            return;
        }
        int left = static_cast<int>(got);
        for (auto* h = reinterpret_cast<nlmsghdr*>(buf); NLMSG_OK(h, left);
             h = NLMSG_NEXT(h, left)) {
            if (h->nlmsg_type == NLMSG_DONE || h->nlmsg_type == NLMSG_ERROR) {
                return;
            }
            if (h->nlmsg_type != RTM_NEWADDR) {
                continue;
            }
            auto* address = static_cast<ifaddrmsg*>(NLMSG_DATA(h));
            int length = static_cast<int>(IFA_PAYLOAD(h));
            for (auto* a = IFA_RTA(address); RTA_OK(a, length); a = RTA_NEXT(a, length)) {
                if (a->rta_type == IFA_LABEL) {
                    labels.emplace_back(static_cast<const char*>(RTA_DATA(a)));
                }
            }
        }
    }
}

// A lighter read of what the engine takes from getifaddrs, for comparison: one dump of the
// IPv4 addresses over an open netlink socket (each with its prefix, broadcast address and
// interface label), then each labelled interface's flags through ioctl on an open UDP
// socket. getifaddrs instead opens a netlink socket of its own and dumps every link with its
// statistics and every address of every family. Returns how many addresses it read.
int DumpIpv4Addresses(int netlinkSocket, int udpSocket) {
    struct {
        nlmsghdr header;
        ifaddrmsg body;
    } request{};
    request.header.nlmsg_len = sizeof request;
    request.header.nlmsg_type = RTM_GETADDR;
    request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    request.header.nlmsg_seq = 1;
    request.body.ifa_family = AF_INET;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    std::vector<std::string> labels;
    if (sendto(netlinkSocket, &request, sizeof request, 0,
               reinterpret_cast<const sockaddr*>(&kernel),
               sizeof kernel) == static_cast<ssize_t>(sizeof request)) {
        collectLabels(netlinkSocket, labels);
    }
    for (const std::string& label : labels) {
        ifreq flags{};
        label.copy(flags.ifr_name, IFNAMSIZ - 1);
        ioctl(udpSocket, SIOCGIFFLAGS, &flags);
    }
    return static_cast<int>(labels.size());
}

// The same with a netlink socket of its own, as getifaddrs does.
int DumpIpv4AddressesOnNewSocket(int udpSocket) {
    const int fd = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (fd < 0) {
        return -1;
    }
    const int count = DumpIpv4Addresses(fd, udpSocket);
    close(fd);
    return count;
}

// How A's interfaces are read in SetUpSteps: as the engine does, or in a lighter way.
enum InterfaceRead { kGetifaddrs, kDumpOwnSocket, kDumpWatchSocket, kInterfaceReads };

void ReadInterfaces(InterfaceRead how, const SockUDP& udp, const zolt::AddressWatch& watch) {
    zolt::LocalInterfaces local;
    switch (how) {
        case kGetifaddrs:
            local.Read();
            break;
        case kDumpOwnSocket:
            DumpIpv4AddressesOnNewSocket(udp.sock());
            break;
        default:
            DumpIpv4Addresses(watch.fd(), udp.sock());
            break;
    }
}

// The steps A takes before its announcement leaves, in the engine's order, each round after
// the thread has slept as long as before a discovery round; the interfaces are read in turn
// as the engine does and in two lighter ways.
void SetUpSteps(const TestNetwork& net) {
    std::vector<double> socketSetUp;
    std::vector<double> watchOpen;
    std::vector<double> reads[kInterfaceReads];
    RunIn(net.Namespace(1), [&] {
        for (int i = 0; i < kInterfaceReads * kDiscoveryRounds; ++i) {
            const auto how = static_cast<InterfaceRead>(i % kInterfaceReads);
            std::this_thread::sleep_for(kIdleBeforeContact);
            const auto start = Clock::now();
            SockUDP udp(kPort);
            const int enable = 1;
            udp.SetOpt(SOL_SOCKET, SO_BROADCAST, &enable, sizeof enable);
            udp.SetOpt(SOL_SOCKET, SO_RCVBUF, &kReceiveBuffer, sizeof kReceiveBuffer);
            int granted = 0;
            socklen_t length = sizeof granted;
            udp.GetOpt(SOL_SOCKET, SO_RCVBUF, &granted, &length);
            const auto socketReady = Clock::now();
            zolt::AddressWatch watch;
            watch.Open();
            const auto watching = Clock::now();
            ReadInterfaces(how, udp, watch);
            const auto read = Clock::now();
            socketSetUp.push_back(Seconds(socketReady - start));
            watchOpen.push_back(Seconds(watching - socketReady));
            reads[how].push_back(Seconds(read - watching));
        }
    });
    Print("discovery.piece.socket_set_up_us", SpreadOf(socketSetUp), 1e6, "%.1f",
          "(open, bind, SO_BROADCAST, SO_RCVBUF set and read)");
    Print("discovery.piece.netlink_watch_open_us", SpreadOf(watchOpen), 1e6, "%.1f");
    Print("discovery.piece.read_getifaddrs_us", SpreadOf(reads[kGetifaddrs]), 1e6, "%.1f",
          "(LocalInterfaces::Read, as the engine does)");
    Print("discovery.piece.read_ipv4_dump_own_socket_us", SpreadOf(reads[kDumpOwnSocket]), 1e6,
          "%.1f", "(lighter: netlink RTM_GETADDR for IPv4 + SIOCGIFFLAGS per interface)");
    Print("discovery.piece.read_ipv4_dump_on_watch_us", SpreadOf(reads[kDumpWatchSocket]), 1e6,
          "%.1f", "(the same on the address watch's netlink socket)");
}

// Discovery rounds, alternating a first contact (neither namespace knows the other's link
// address) and a known neighbour (a peer that rejoins); returns how many rounds failed.
int DiscoveryRounds(const TestNetwork& net, DiscoverySeries& firstContact,
                    DiscoverySeries& knownNeighbour) {
    DiscoveryProbe onB;
    Counter countOnB;
    EngineThread b(net.Namespace(2), "bob", [&](zolt::Client& engine) {
        engine.RegisterHostConnectionHandler(&onB);
        engine.RegisterConnectionDataHandler(&onB);
        engine.RegisterHostConnectionHandler(&countOnB);
    });
    b.Start();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    int failed = 0;
    for (int i = 0; i < 2 * kDiscoveryRounds; ++i) {
        const bool first = i % 2 == 0;
        if (first) {
            ForgetNeighbours({net.Namespace(1), net.Namespace(2)});
        }
        DiscoveryRound round;
        if (!DiscoverOnce(net, onB, countOnB, round)) {
            ++failed;
        } else {
            (first ? firstContact : knownNeighbour).Add(round);
        }
    }
    return failed;
}

void ReportColdLegs(const std::string& kind, const ColdLegs& legs, const char* note) {
    const std::string key = "reference.cold_round_trip_" + kind;
    Print((key + "_us").c_str(), SpreadOf(legs.total), 1e6, "%.1f", note);
    Print((key + ".out_us").c_str(), SpreadOf(legs.out), 1e6, "%.1f",
          "(A sends until B, idle in poll, has it)");
    Print((key + ".back_us").c_str(), SpreadOf(legs.back), 1e6, "%.1f",
          "(B answers until A, waiting in poll, has it)");
}

// Discovery in round trips: against the warm one, against the cold one of the same kind,
// and from A's INIT on (steps 3-6) against the cold one.
void ReportInRoundTrips(const std::string& kind, const DiscoverySeries& series, double warm,
                        double cold) {
    const double total = SpreadOf(series.total).median;
    const std::string key = "discovery." + kind;
    std::printf("%s.in_warm_round_trips %.1f (target < 2)\n", key.c_str(), total / warm);
    std::printf("%s.in_cold_round_trips %.2f\n", key.c_str(), total / cold);
    std::printf("%s.after_announce_in_cold_round_trips %.2f\n", key.c_str(),
                SpreadOf(series.network).median / cold);
}

// From A calling Open until A and B have listed each other, against warm and cold round
// trips, and the cost of A's steps before its announcement leaves.
void Discovery(const TestNetwork& net) {
    DiscoverySeries firstContact;
    DiscoverySeries knownNeighbour;
    const int failed = DiscoveryRounds(net, firstContact, knownNeighbour);
    const double warm = WarmRoundTrip(net);
    const ColdLegs coldKnown = ColdRoundTrips(net, false);
    const ColdLegs coldFirst = ColdRoundTrips(net, true);

    firstContact.Report("first_contact");
    knownNeighbour.Report("known_neighbour");
    std::printf("discovery.failed_rounds %d\n", failed);
    std::printf("reference.warm_round_trip_us %.1f (unicast ping-pong, median of 200)\n",
                warm * 1e6);
    ReportColdLegs("known", coldKnown, "(broadcast out, unicast back, after 30 ms idle)");
    ReportColdLegs("first_contact", coldFirst, "(the same with the neighbours forgotten: + ARP)");
    SetUpSteps(net);
    ReportInRoundTrips("first_contact", firstContact, warm, SpreadOf(coldFirst.total).median);
    ReportInRoundTrips("known_neighbour", knownNeighbour, warm, SpreadOf(coldKnown.total).median);
}

// ---- Idle CPU ----------------------------------------------------------------------------

void IdleCpu(const TestNetwork& net, int seconds) {
    if (seconds <= 0) {
        return;
    }
    Counter counter;
    EngineThread idle(net.Namespace(1), "idle", [&](zolt::Client& engine) {
        engine.RegisterHostConnectionHandler(&counter);
    });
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

}  // namespace

int main(int argc, char** argv) {
    if (!TestNetwork::Allowed()) {
        std::printf("zolt_engine_bench: needs root for network namespaces; skipped\n");
        return 0;
    }
    const int idleSeconds = argc > 1 ? std::atoi(argv[1]) : 10;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    try {
        PrintLoad("start");
        TestNetwork net("zb", 2);
        ClockRead();
        ReceiveRate(net, rounds);
        Discovery(net);
        IdleCpu(net, idleSeconds);
        PrintLoad("end");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zolt_engine_bench: %s\n", e.what());
        return 1;
    }
    return 0;
}
