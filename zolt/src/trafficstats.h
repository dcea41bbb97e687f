#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <map>

#include "zolt/defs.h"
#include "zolt/diagnostics.h"

namespace zolt {

// The engine's counters for its diagnostics, kept by the loop's thread alone (no lock):
// datagrams in and out per type, invalid ones, and per sender when it was first and last
// heard, how much it sent and when it was asked to announce itself. Each step is a few
// map operations; nothing is summed up until a snapshot is asked for. Bounded: at most
// maxSenders senders are remembered, and the last send result of at most maxSenders
// addresses.
class TrafficStats {
public:
    struct Sender {
        time_t FirstSeen;
        time_t LastHeard;
        time_t LastAsked;  // 0: never
        uint64_t Datagrams;
        int Presence;  // Status::Type of its last STATUS; 0: none
    };
    // A send result of one address.
    struct SendResult {
        bool Sent;
        int Error;
    };

    explicit TrafficStats(size_t maxSenders);

    // Forgets everything: a run starts at the given second.
    void Start(time_t now);
    // A valid datagram from another host.
    void Received(HostId from, unsigned type, time_t now);
    void ReceivedInvalid() { ++m_invalid; }
    void Presence(HostId from, int presence);
    // One datagram handed to the socket for address; error 0 when it left.
    void Sent(unsigned type, HostId address, int error);
    void Asked(HostId host, time_t now);

    const Sender* Find(HostId host) const;
    SendResult LastSend(HostId address) const;
    const std::map<HostId, Sender>& Senders() const { return m_senders; }

    // Fills the counters of a snapshot (In, Out, SendFailures, Invalid, RunStarted,
    // LastHeardAny).
    void FillCounts(Diagnostics& snapshot) const;

private:
    Sender* senderFor(HostId host, time_t now);
    void forgetSilent(time_t now);

    size_t m_maxSenders;
    time_t m_started = 0;
    time_t m_lastHeardAny = 0;
    time_t m_lastPrune = 0;
    TypeCounts m_in;
    TypeCounts m_out;
    uint64_t m_sendFailures = 0;
    uint64_t m_invalid = 0;
    std::map<HostId, Sender> m_senders;
    std::map<HostId, int> m_sendResults;  // address → last error (0: sent)
};

}  // namespace zolt
