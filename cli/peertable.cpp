/*
 * Keeps the engine's view of peers in a map keyed by host. The engine's connect, disconnect and
 * status callbacks write it, and the command thread reads it through copies. Each callback updates
 * the entry under the lock, releases the lock, wakes the waiter and only then tells the listener.
 * A STATUS may come before its host's INIT, creating an entry that readers skip until the host
 * announces itself.
 */
#include "peertable.h"

#include "zolt/mutexlock.h"

namespace dravikcli {
namespace {

bool SameStatus(const zolt::Status& a, const zolt::Status& b) {
    return a.GetType() == b.GetType() && a.GetDescription() == b.GetDescription();
}

}  // namespace

// The map is ordered by HostId, so the copies come out in address order.
std::vector<Peer> PeerTable::Announced() const {
    zolt::MutexLock lock(&m_lock);
    std::vector<Peer> peers;
    for (const auto& entry : m_peers) {
        if (entry.second.announced) {
            peers.push_back(entry.second);
        }
    }
    return peers;
}

std::optional<Peer> PeerTable::Find(zolt::HostId host) const {
    zolt::MutexLock lock(&m_lock);
    const auto found = m_peers.find(host);
    if (found == m_peers.end()) {
        return std::nullopt;
    }
    return found->second;
}

std::vector<Peer> PeerTable::Named(const std::string& nick) const {
    std::vector<Peer> named;
    for (const Peer& peer : Announced()) {
        if (peer.nick == nick) {
            named.push_back(peer);
        }
    }
    return named;
}

// Summing bools counts announced peers that have a status: for example, three announced peers of
// which two sent STATUS give 2.
size_t PeerTable::CompleteCount() const {
    size_t count = 0;
    for (const Peer& peer : Announced()) {
        count += peer.status.has_value();
    }
    return count;
}

void PeerTable::HandleHostConnect(zolt::HostId host, const std::string& name) {
    Peer peer;
    bool joined = false;
    std::string oldNick;
    {
        zolt::MutexLock lock(&m_lock);
        // operator[] creates the entry when no STATUS came first; if one did, its status is kept.
        Peer& entry = m_peers[host];
        entry.host = host;
        joined = !entry.announced;
        oldNick = entry.nick;
        entry.nick = name;
        entry.announced = true;
        peer = entry;
    }
    m_waiter.Notify();
    if (m_listener == nullptr) {
        return;
    }
    if (joined) {
        m_listener->PeerJoined(peer);
    } else if (oldNick != name) {
        m_listener->PeerRenamed(peer, oldNick);
    }
}

void PeerTable::HandleHostDisconnect(zolt::HostId host, zolt::DisconnectionReason reason) {
    std::optional<Peer> left;
    {
        zolt::MutexLock lock(&m_lock);
        const auto found = m_peers.find(host);
        if (found != m_peers.end()) {
            left = found->second;
            // Erasing drops the status too, so a host that announces again later is reported as
            // joined.
            m_peers.erase(found);
        }
    }
    m_waiter.Notify();
    if (m_listener != nullptr && left && left->announced) {
        m_listener->PeerLeft(*left, reason);
    }
}

void PeerTable::HandleStatus(zolt::HostId host, const zolt::Status& status) {
    Peer peer;
    bool changed = false;
    {
        zolt::MutexLock lock(&m_lock);
        Peer& entry = m_peers[host];
        entry.host = host;
        changed = !entry.status || !SameStatus(*entry.status, status);
        entry.status = status;
        peer = entry;
    }
    m_waiter.Notify();
    // A status of a host that has not announced itself is shown once it has.
    if (m_listener != nullptr && changed && peer.announced) {
        m_listener->PeerStatusChanged(peer);
    }
}

}  // namespace dravikcli
