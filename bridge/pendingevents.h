#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

#include "zolt/defs.h"
#include "zoltevent.h"

namespace vemba {

// What the engine has reported and the window has not taken yet. Whatever arrives, it stays
// bounded: chat lines, datagrams for the monitor and everything else each have a limit, and
// what goes beyond is counted instead of kept. A peer's status waiting behind nothing newer
// of that peer is replaced rather than repeated, so that a flood of statuses costs one.
// Not thread-safe: the bridge guards it.
class PendingEvents {
public:
    struct Limits {
        size_t lines = 5000;      // chat lines
        size_t datagrams = 2000;  // datagrams for the protocol monitor
        size_t others = 20000;    // presence, delivery reports and the rest
    };

    // One taking: the events in the engine's order, and what did not fit.
    struct Batch {
        std::vector<std::unique_ptr<ZoltEvent>> events;
        std::map<zolt::HostId, size_t> linesDropped;  // per sender
        size_t datagramsDropped = 0;
        size_t othersDropped = 0;
    };

    PendingEvents() = default;
    explicit PendingEvents(const Limits& limits) : m_limits(limits) {}

    // Keeps the event or counts it; the own disconnection is always kept, as the last word
    // of a run.
    void Add(std::unique_ptr<ZoltEvent> event);
    bool Empty() const;
    Batch Take();

private:
    bool replaceStatus(ZoltEvent& event);

    Limits m_limits;
    Batch m_batch;
    size_t m_lines = 0;
    size_t m_datagrams = 0;
    size_t m_others = 0;
    std::unordered_map<zolt::HostId, size_t> m_lastOfHost;  // index of a host's last event
};

}  // namespace vemba
