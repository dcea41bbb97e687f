#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "crowdsocket.h"
#include "peerdatagrams.h"
#include "zolt/defs.h"
#include "zolt/socket.h"

// One datagram sent over and over from a crowd socket on a thread of its own, from each of
// the source addresses in turn: at a steady rate, or as fast as the socket takes it.
class Flood {
public:
    struct Settings {
        DatagramBytes datagram;
        SockAddr to;
        std::vector<zolt::HostId> sources;  // taken in turn
        double perSecond = 0;               // 0: as fast as the socket takes them
        unsigned long long total = 0;       // 0: until stopped
    };
    struct Totals {
        unsigned long long sent = 0;
        unsigned long long refused = 0;              // datagrams the kernel refused
        int lastError = 0;                           // errno of the latest refusal
        std::chrono::steady_clock::duration took{};  // from the start to the last send
    };

    // Starts sending at once; socket must outlive the flood and not be used meanwhile.
    Flood(CrowdSocket& socket, Settings settings);
    // Stops the flood.
    ~Flood();

    Flood(const Flood&) = delete;
    Flood& operator=(const Flood&) = delete;

    void Stop();
    // True once the total has gone (or the flood was stopped) within timeout.
    bool WaitDone(std::chrono::milliseconds timeout);
    // From any thread.
    Totals Counts() const;

private:
    void Run();
    // Datagrams due now, offered already gone: all that the rate allows since start, at
    // most a burst.
    size_t DueNow(std::chrono::steady_clock::time_point start, unsigned long long offered) const;
    // Sends count datagrams, the first from the source of datagram number offered.
    CrowdSocket::SendResult SendBurst(unsigned long long offered, size_t count);
    void Record(const CrowdSocket::SendResult& result, std::chrono::steady_clock::duration took);

    CrowdSocket& m_socket;
    const Settings m_settings;
    std::atomic<bool> m_stop{false};
    mutable std::mutex m_lock;  // guards m_totals and m_done
    std::condition_variable m_changed;
    Totals m_totals;
    bool m_done = false;
    std::thread m_thread;  // last: starts once everything above is ready
};
