/*
 * Entries live in m_entries keyed by (host, id). m_deadlines holds one (due moment, key) pair per
 * entry, ordered so that its first element is the earliest. The two change together: erase
 * recomputes the moment from the entry's step to find its pair, so a step must never change
 * without moving that pair. Keys sort by host first, so every entry of a host can be reached from
 * lower_bound(Key(host, 0)).
 */
#include "retryqueue.h"

#include <algorithm>

namespace zolt {

const std::chrono::milliseconds RetryQueue::kSchedule[4] = {
    std::chrono::seconds(1), std::chrono::seconds(2), std::chrono::seconds(4),
    std::chrono::seconds(8)};

namespace {

// The index of the 8-second moment, at which the entry is given up.
const size_t kLastStep = 3;

}  // namespace

bool RetryQueue::Add(Kind kind, HostId host, uint32_t id, std::unique_ptr<RawPacket> datagram,
                     TimePoint sentAt) {
    if (Full()) {
        return false;
    }
    const Key key(host, id);
    const auto added =
        m_entries.emplace(key, Entry{kind, std::move(datagram), sentAt, 0, m_added++});
    if (!added.second) {
        return false;
    }
    // The first deadline is sentAt + 1 s, step 0.
    m_deadlines.emplace(dueAt(added.first->second), key);
    return true;
}

size_t RetryQueue::CountFor(HostId host, Kind kind) const {
    size_t count = 0;
    for (auto it = m_entries.lower_bound(Key(host, 0));
         it != m_entries.end() && it->first.first == host; ++it) {
        count += it->second.kind == kind ? 1 : 0;
    }
    return count;
}

bool RetryQueue::Answer(HostId host, uint32_t id, Kind kind) {
    const auto found = m_entries.find(Key(host, id));
    // When the kind does not match, the entry stays and keeps waiting.
    if (found == m_entries.end() || found->second.kind != kind) {
        return false;
    }
    erase(found);
    return true;
}

std::vector<uint32_t> RetryQueue::RemoveHost(HostId host) {
    // Sorting by order gives the ids in the order they were added; Query entries are dropped
    // without being reported.
    std::vector<std::pair<uint64_t, uint32_t>> lines;
    auto it = m_entries.lower_bound(Key(host, 0));
    while (it != m_entries.end() && it->first.first == host) {
        if (it->second.kind == Line) {
            lines.emplace_back(it->second.order, it->first.second);
        }
        // next is taken before erase, which invalidates it.
        const auto next = std::next(it);
        erase(it);
        it = next;
    }
    std::sort(lines.begin(), lines.end());
    std::vector<uint32_t> ids;
    for (const auto& line : lines) {
        ids.push_back(line.second);
    }
    return ids;
}

std::vector<std::pair<HostId, uint32_t>> RetryQueue::RemoveAll() {
    std::vector<std::pair<uint64_t, Key>> lines;
    for (const auto& entry : m_entries) {
        if (entry.second.kind == Line) {
            lines.emplace_back(entry.second.order, entry.first);
        }
    }
    // Both containers are cleared at once, so erase's per-entry lookup is not needed.
    m_entries.clear();
    m_deadlines.clear();
    std::sort(lines.begin(), lines.end());
    std::vector<Key> keys;
    for (const auto& line : lines) {
        keys.push_back(line.second);
    }
    return keys;
}

std::optional<RetryQueue::TimePoint> RetryQueue::NextDue() const {
    if (m_deadlines.empty()) {
        return std::nullopt;
    }
    return m_deadlines.begin()->first;
}

bool RetryQueue::TakeDue(TimePoint now, Due& due) {
    if (m_deadlines.empty() || m_deadlines.begin()->first > now) {
        return false;
    }
    // The key is copied before its pair is erased.
    const Key key = m_deadlines.begin()->second;
    m_deadlines.erase(m_deadlines.begin());
    const auto found = m_entries.find(key);
    Entry& entry = found->second;
    due = Due{entry.kind, key.first, key.second, nullptr};
    // Trace from a send at t: due at t+1, t+2 and t+4 with a resend each time, while step goes 1,
    // 2, 3; at t+8 step is 3, so the entry is removed and resend stays null.
    if (entry.step == kLastStep) {
        m_entries.erase(found);
        return true;
    }
    ++entry.step;
    m_deadlines.emplace(dueAt(entry), key);
    // The datagram stays owned by the entry.
    due.resend = entry.datagram.get();
    return true;
}

void RetryQueue::erase(std::map<Key, Entry>::iterator entry) {
    // The moment is recomputed from the current step, which matches the pair that was last
    // inserted.
    m_deadlines.erase(std::make_pair(dueAt(entry->second), entry->first));
    m_entries.erase(entry);
}

}  // namespace zolt
