#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <queue>
#include <random>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "crowdsocket.h"
#include "peerdatagrams.h"
#include "scaledclock.h"
#include "zolt/defs.h"
#include "zolt/socket.h"
#include "zolt/wakeup.h"

// Many simulated peers of the protocol behind one socket and one thread, each member with a
// source address of its own from a range local to the crowd's namespace. Like real peers,
// every member answers an INIT to all (broadcast, or a unicast addressed to it) with a
// unicast INIT and STATUS to the sender, and broadcasts a PING every keep-alive period at a
// phase of its own. Everything due at one moment leaves in back-to-back sendmmsg calls, as
// densely as a switch would deliver it.
class Crowd {
public:
    struct Settings {
        std::string ns;                      // the namespace the member addresses are local to
        std::vector<zolt::HostId> members;   // one simulated peer each
        zolt::HostId broadcast;              // where the members' PINGs go
        unsigned short port;                 // of the protocol, for the whole network
        std::chrono::microseconds maxDelay;  // an answer waits uniformly in [0, maxDelay]
        unsigned seed;                       // of the phases and delays
    };
    // What the crowd did so far.
    struct Totals {
        unsigned long long announcements;  // INITs to all received as broadcasts
        unsigned long long asks;           // INITs to all received addressed to one member
        unsigned long long answers;        // INIT + STATUS pairs sent
        unsigned long long pings;          // PINGs sent
        unsigned long long sendFailures;   // datagrams the kernel refused
        int lastSendError;                 // errno of the latest refusal, 0 when none
    };

    // Opens the socket inside settings.ns and starts the crowd; throws on failure. The
    // keep-alive periods run on clock, which must outlive the crowd.
    Crowd(Settings settings, const ScaledClock& clock);
    // Stops the crowd's thread.
    ~Crowd();

    Crowd(const Crowd&) = delete;
    Crowd& operator=(const Crowd&) = delete;

    // From any thread.
    Totals Counts() const;

private:
    using SteadyTime = std::chrono::steady_clock::time_point;

    // One step a member takes at a moment: a PING, or its answer to an INIT to all.
    struct Due {
        SteadyTime when;
        size_t member;
        bool ping;
        SockAddr to;  // of an answer
        bool operator>(const Due& other) const { return when > other.when; }
    };
    void SchedulePings();
    void Run();
    int MillisecondsUntilDue() const;
    void ReceiveWaiting();
    void Handle(const unsigned char* datagram, size_t size, const SockAddr& from, zolt::HostId to);
    void ScheduleAnswer(size_t member, const SockAddr& to);
    void SendDue();
    void SendBurst(const std::vector<CrowdSocket::Outgoing>& burst);

    Settings m_settings;
    const ScaledClock& m_clock;
    CrowdSocket m_socket;
    std::unordered_map<zolt::HostId, size_t> m_memberOf;  // address to member index
    std::vector<DatagramBytes> m_inits;                   // each member's INIT answer
    DatagramBytes m_status;
    DatagramBytes m_ping;
    // The crowd thread's own state from here on.
    std::mt19937 m_random;
    std::priority_queue<Due, std::vector<Due>, std::greater<Due>> m_due;

    std::atomic<unsigned long long> m_announcements{0};
    std::atomic<unsigned long long> m_asks{0};
    std::atomic<unsigned long long> m_answers{0};
    std::atomic<unsigned long long> m_pings{0};
    std::atomic<unsigned long long> m_sendFailures{0};
    std::atomic<int> m_lastSendError{0};
    zolt::Wakeup m_stop;
    std::thread m_thread;  // last: starts once everything above is ready
};
