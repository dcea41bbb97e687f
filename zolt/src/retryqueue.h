#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "zolt/defs.h"
#include "zolt/rawpacket.h"

namespace zolt {

// Datagrams waiting for their answer (a receipt, a capability response), keyed by peer and
// COMMAND id. Each is sent again 1, 2 and 4 seconds after its first send and given up at 8
// seconds. Bounded: a full queue takes nothing more. Times are steady-clock times.
class RetryQueue {
public:
    typedef std::chrono::steady_clock::time_point TimePoint;
    enum Kind { Line, Query };

    // An entry whose moment has come.
    struct Due {
        Kind kind;
        HostId host;
        uint32_t id;
        // The datagram to send again, valid until the queue next changes; null when the
        // entry was given up (and removed).
        const RawPacket* resend;
    };

    // Offsets from the first send: three sends again, then giving up.
    static const std::chrono::milliseconds kSchedule[4];

    explicit RetryQueue(size_t capacity) : m_capacity(capacity) {}

    bool Full() const { return m_entries.size() >= m_capacity; }
    size_t Size() const { return m_entries.size(); }
    // Entries of that kind waiting for host's answer.
    size_t CountFor(HostId host, Kind kind) const;
    // Starts waiting from sentAt; false (nothing kept) when full or (host, id) waits already.
    bool Add(Kind kind, HostId host, uint32_t id, std::unique_ptr<RawPacket> datagram,
             TimePoint sentAt);
    // Removes the entry of that kind answered; false when none waited.
    bool Answer(HostId host, uint32_t id, Kind kind);
    // Removes every entry of host; the ids of its lines in the order they were added.
    std::vector<uint32_t> RemoveHost(HostId host);
    // Removes everything; the lines as (host, id) in the order they were added.
    std::vector<std::pair<HostId, uint32_t>> RemoveAll();
    // The earliest moment an entry falls due; nothing when none waits.
    std::optional<TimePoint> NextDue() const;
    // The next entry due at now: moved on to its next moment, or removed when its last one
    // has come. False when nothing is due.
    bool TakeDue(TimePoint now, Due& due);

private:
    typedef std::pair<HostId, uint32_t> Key;
    struct Entry {
        Kind kind;
        std::unique_ptr<RawPacket> datagram;
        TimePoint firstSent;
        size_t step;     // index into kSchedule of the next moment
        uint64_t order;  // when it was added, counted
    };

    TimePoint dueAt(const Entry& entry) const { return entry.firstSent + kSchedule[entry.step]; }
    void erase(std::map<Key, Entry>::iterator entry);

    size_t m_capacity;
    uint64_t m_added = 0;
    std::map<Key, Entry> m_entries;
    std::set<std::pair<TimePoint, Key>> m_deadlines;  // one per entry
};

}  // namespace zolt
