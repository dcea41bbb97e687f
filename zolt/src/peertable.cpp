/*
 * Keeps the peer table and the held-back answers. Announce and NoteSender add entries, and
 * m_unannounced counts the unannounced ones, so announced() is the map size minus that count;
 * Remove and Scan's expiry must lower it too. m_nextDue is lowered by noteDue on each insert and
 * rebuilt from scratch by Scan. Held-back answers live in a map by host with their due moment, and
 * TakeDueAnswers and NextAnswerDue walk all of it.
 */
#include "peertable.h"

#include <algorithm>

#include "zolt/client.h"

namespace zolt {
namespace {

// Asks to announce, for all unlisted hosts together.
const int kAsksPerSecond = 20;
// Answers to announcements are spread over a window that grows with the LAN.
const std::chrono::microseconds kAnswerSpreadPerPeer(200);
// The window is 200 µs per listed host, capped at 500 ms, which is reached at 2500 hosts; 100
// hosts give 20 ms.
const std::chrono::milliseconds kMaxAnswerSpread(500);
// Below this window an answer leaves at once.
const std::chrono::milliseconds kMinAnswerSpread(1);
// Held-back answers at most; beyond it answers leave at once, as without spreading.
const size_t kMaxPendingAnswers = 4096;

}  // namespace

// The random engine is seeded once from std::random_device, so the spread differs from process to
// process.
PeerTable::PeerTable(size_t maxAnnounced, size_t maxUnannounced)
    : m_maxAnnounced(maxAnnounced),
      m_maxUnannounced(maxUnannounced),
      m_askLimiter(std::chrono::seconds(PingTime + 1), kAsksPerSecond),
      m_random(std::random_device()()) {}

// Only the counter and the last scan are reset; the hosts, m_nextDue and any held-back answers
// stay.
void PeerTable::StartRun() {
    m_lastScan = 0;
    m_notListed = 0;
}

HostListItem* PeerTable::Find(HostId host) {
    const auto found = m_hosts.find(host);
    return found == m_hosts.end() ? nullptr : &found->second;
}

const HostListItem* PeerTable::Find(HostId host) const {
    const auto found = m_hosts.find(host);
    return found == m_hosts.end() ? nullptr : &found->second;
}

bool PeerTable::IsAnnounced(HostId host) const {
    const HostListItem* peer = Find(host);
    return peer != nullptr && peer->Announced;
}

bool PeerTable::IsCapable(HostId host) const {
    const HostListItem* peer = Find(host);
    // Host 0 never counts as capable, even when it is listed.
    return host != 0 && peer != nullptr && peer->Capable;
}

// An unlisted host is ignored here; only Announce and NoteSender add entries.
void PeerTable::Heard(HostId host, time_t second) {
    HostListItem* peer = Find(host);
    if (peer != nullptr) {
        peer->LastPing = second;
    }
}

PeerTable::Listing PeerTable::Announce(HostId host, const std::string& name, time_t second) {
    auto found = m_hosts.find(host);
    // Newly listed covers both an unknown host and an unannounced entry being promoted. The cap
    // counts announced peers only, so an Again announcement is never refused, while a refused
    // unannounced entry stays as it was.
    const bool newlyListed = found == m_hosts.end() || !found->second.Announced;
    if (newlyListed && announced() >= m_maxAnnounced) {
        ++m_notListed;
        return Refused;
    }
    if (found == m_hosts.end()) {
        found = m_hosts.emplace(host, HostListItem{name, second}).first;
        // This is the first second a scan could ask the new peer: LastPing + AskBeforeExpiry + 1.
        noteDue(second + Client::AskBeforeExpiry + 1);
    } else if (!found->second.Announced) {
        // Promotion keeps the map size, so lowering the unannounced count is what moves it into
        // announced().
        --m_unannounced;
    }
    // A restarted peer or a changed nick: the newest announcement holds.
    found->second.Name = name;
    found->second.LastPing = second;
    found->second.Announced = true;
    // Clearing AskedAt lets the next silence lead to a fresh ask.
    found->second.AskedAt = 0;
    return newlyListed ? New : Again;
}

void PeerTable::NoteSender(HostId host, time_t second) {
    // A host listed in either state is left untouched, and its LastPing is not refreshed here.
    if (m_hosts.count(host) != 0 || m_unannounced >= m_maxUnannounced) {
        return;
    }
    HostListItem item{std::string(), second};
    item.Announced = false;
    m_hosts.emplace(host, item);
    ++m_unannounced;
    noteDue(second + Client::AskBeforeExpiry + 1);
}

bool PeerTable::Remove(HostId host) {
    // A held-back answer is dropped even when the host is not listed.
    m_pendingAnswers.erase(host);
    const auto found = m_hosts.find(host);
    if (found == m_hosts.end()) {
        return false;
    }
    m_unannounced -= found->second.Announced ? 0 : 1;
    m_hosts.erase(found);
    return true;
}

void PeerTable::Scan(time_t current, const std::function<void(HostId)>& expired,
                     const std::function<void(HostId)>& ask) {
    m_lastScan = current;
    // m_nextDue is rebuilt from the surviving peers only, so it stays 0 when none are left.
    m_nextDue = 0;
    // A peer heard exactly at current - PingTimeout survives; one heard a second earlier expires.
    const time_t minTime = current - PingTimeout;
    for (auto it = m_hosts.begin(); it != m_hosts.end();) {
        HostListItem& peer = it->second;
        if (peer.LastPing < minTime) {
            expired(it->first);
            m_unannounced -= peer.Announced ? 0 : 1;
            it = m_hosts.erase(it);
            continue;
        }
        // One lost PING must not cost a live peer its place: ask it once before it expires.
        if (peer.LastPing + Client::AskBeforeExpiry < current && peer.AskedAt <= peer.LastPing) {
            peer.AskedAt = current;
            ask(it->first);
        }
        // Once asked, the next event is the expiry at LastPing + PingTimeout + 1, the first second
        // where LastPing < current - PingTimeout; otherwise it is the ask moment.
        noteDue(peer.AskedAt > peer.LastPing ? peer.LastPing + PingTimeout + 1
                                             : peer.LastPing + Client::AskBeforeExpiry + 1);
        ++it;
    }
}

void PeerTable::noteDue(time_t due) {
    // 0 means nothing is known, so any due replaces it.
    if (m_nextDue == 0 || due < m_nextDue) {
        m_nextDue = due;
    }
}

bool PeerTable::HoldAnswer(HostId host, TimePoint now) {
    const auto window = std::min<std::chrono::microseconds>(kAnswerSpreadPerPeer * m_hosts.size(),
                                                            kMaxAnswerSpread);
    // With 4 hosts the window is 800 µs, below 1 ms, so the answer leaves at once; 5 hosts give
    // exactly 1 ms and are held back.
    if (window < kMinAnswerSpread || m_pendingAnswers.size() >= kMaxPendingAnswers) {
        return false;
    }
    // A repeated announcement keeps the first due moment rather than pushing it later.
    if (m_pendingAnswers.count(host) != 0) {
        return true;  // one answer on its way is enough
    }
    // The bounds are inclusive: with 100 hosts the delay is anything from 0 to 20000 µs, and 0
    // makes the answer due at now.
    std::uniform_int_distribution<long> pick(0, window.count());
    m_pendingAnswers.emplace(host,
                             PendingAnswer{now + std::chrono::microseconds(pick(m_random)), false});
    return true;
}

bool PeerTable::QueryAfterAnswer(HostId host) {
    const auto answer = m_pendingAnswers.find(host);
    if (answer == m_pendingAnswers.end()) {
        return false;
    }
    // Only the flag changes; the answer keeps its due moment.
    answer->second.query = true;
    return true;
}

void PeerTable::TakeDueAnswers(TimePoint now, const std::function<void(HostId, bool query)>& due) {
    for (auto it = m_pendingAnswers.begin(); it != m_pendingAnswers.end();) {
        if (it->second.due <= now) {
            const HostId host = it->first;
            const bool query = it->second.query;
            // The entry is erased before due runs, so inside the callback the host no longer
            // counts as held back.
            it = m_pendingAnswers.erase(it);
            due(host, query);
        } else {
            ++it;
        }
    }
}

// A linear scan of all held-back answers; nothing when none are held back.
std::optional<PeerTable::TimePoint> PeerTable::NextAnswerDue() const {
    std::optional<TimePoint> next;
    for (const auto& answer : m_pendingAnswers) {
        if (!next || answer.second.due < *next) {
            next = answer.second.due;
        }
    }
    return next;
}

}  // namespace zolt
