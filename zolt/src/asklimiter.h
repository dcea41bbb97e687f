#pragma once

#include <chrono>
#include <deque>
#include <map>
#include <utility>

#include "zolt/defs.h"

namespace zolt {

// Decides whether the engine may ask a host to announce itself (a unicast INIT with
// FLAG_ALL, which every peer answers with two datagrams). Any address can send us a
// datagram, so without a bound a stream of spoofed senders would turn us into an
// amplifier: each host is asked at most once per period, and all hosts together at most
// perSecond times in any second. The memory it keeps is bounded by the same limits.
// Times come from the engine's clock; a clock set back counts as time passed.
class AskLimiter {
public:
    typedef std::chrono::system_clock::time_point TimePoint;

    AskLimiter(std::chrono::seconds perHost, int perSecond);

    // True, and counted, when host may be asked now.
    bool Allow(HostId host, TimePoint now);
    // Hosts remembered as asked within the last period.
    size_t Remembered() const { return m_lastAsked.size(); }

private:
    void prune(TimePoint now);
    bool within(TimePoint then, TimePoint now, std::chrono::seconds span) const;

    std::chrono::seconds m_perHost;
    int m_perSecond;
    std::map<HostId, TimePoint> m_lastAsked;
    std::deque<std::pair<TimePoint, HostId>> m_history;  // every ask, oldest first
};

}  // namespace zolt
