#pragma once

#include <chrono>
#include <cstddef>
#include <ctime>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <string>

#include "asklimiter.h"
#include "hostlist.h"
#include "zolt/defs.h"

namespace zolt {

// The peers the engine knows: who announced itself, who only sent something, when each was
// last heard, when a silent one is asked to announce itself again and when it expires; and
// the answers to announcements, spread over a short window so that a newcomer on a large
// LAN is not hit by every answer at once. Both kinds of entry are capped, so that no sender
// can grow the table (and the observers' lists) without end: beyond the cap an announcement
// is counted and not listed.
class PeerTable {
public:
    typedef std::chrono::system_clock::time_point TimePoint;

    enum Listing {
        Refused,  // the table is full: not listed, only counted
        New,      // listed as announced now
        Again,    // was listed as announced already: name and time updated
    };

    PeerTable(size_t maxAnnounced, size_t maxUnannounced);

    // Forgets the counts and the last scan of a previous run.
    void StartRun();

    const HostList& Hosts() const { return m_hosts; }
    HostListItem* Find(HostId host);
    const HostListItem* Find(HostId host) const;
    bool IsAnnounced(HostId host) const;
    bool IsCapable(HostId host) const;
    // Announcements refused this run because the table held as many announced peers as it
    // may.
    uint64_t NotListed() const { return m_notListed; }

    // Anything arrived from host at second: a listed one is still there.
    void Heard(HostId host, time_t second);
    // host announced itself as name.
    Listing Announce(HostId host, const std::string& name, time_t second);
    // host sent a record without having announced itself; observers show it, so it is listed
    // (unannounced, while there is room) to expire like any peer once it falls silent.
    void NoteSender(HostId host, time_t second);
    // host said goodbye; false when it was not listed.
    bool Remove(HostId host);

    // Whether a scan is due: at most one per second.
    bool ScanDue(time_t current) const { return current != m_lastScan; }
    // Expires the peers silent for PingTimeout seconds (expired is told while the peer is
    // still listed) and asks each silent one once (ask) before it expires; lowest address
    // first.
    void Scan(time_t current, const std::function<void(HostId)>& expired,
              const std::function<void(HostId)>& ask);
    // The second at which the next scan has something to do; 0: none known.
    time_t NextDue() const { return m_nextDue; }

    // Whether host may be asked to announce itself now (rate-limited, per host and in all).
    bool MayAsk(HostId host, TimePoint now) { return m_askLimiter.Allow(host, now); }

    // Holds back the answer to host's announcement for a random moment of the spread
    // window; false when it should leave at once (small LAN, or too many held back).
    bool HoldAnswer(HostId host, TimePoint now);
    // The capability query to host goes out behind its held-back answer; false when no
    // answer is held back.
    bool QueryAfterAnswer(HostId host);
    // Takes the answers due at now, telling due(host, query) for each.
    void TakeDueAnswers(TimePoint now, const std::function<void(HostId, bool query)>& due);
    std::optional<TimePoint> NextAnswerDue() const;
    void ClearAnswers() { m_pendingAnswers.clear(); }
    size_t HeldAnswers() const { return m_pendingAnswers.size(); }

private:
    void noteDue(time_t due);
    size_t announced() const { return m_hosts.size() - m_unannounced; }

    // A held-back answer; query: the capability query goes after it.
    struct PendingAnswer {
        TimePoint due;
        bool query;
    };

    size_t m_maxAnnounced;
    size_t m_maxUnannounced;
    HostList m_hosts;
    size_t m_unannounced = 0;
    uint64_t m_notListed = 0;
    time_t m_lastScan = 0;  // the second of the last scan; nothing falls due within one
    time_t m_nextDue = 0;
    AskLimiter m_askLimiter;
    std::map<HostId, PendingAnswer> m_pendingAnswers;
    std::minstd_rand m_random;
};

}  // namespace zolt
