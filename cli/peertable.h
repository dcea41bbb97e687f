#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "peer.h"
#include "peerlistener.h"
#include "waiter.h"
#include "zolt/hostconnectionhandler.h"
#include "zolt/mutex.h"
#include "zolt/statushandler.h"
#include "zolt/threadannotations.h"

namespace dravikcli {

// The peers the engine reports, kept for the command's thread: filled on the loop's thread
// by the engine's observers, read on any thread. Every change wakes the waiter and goes to
// the listener, if any.
class PeerTable : public zolt::HostConnectionHandler, public zolt::StatusHandler {
public:
    explicit PeerTable(Waiter& waiter) : m_waiter(waiter), m_listener(nullptr) {}

    // Set only while the table is registered with no run: not owned, it must outlive the
    // registration.
    void SetListener(PeerListener* listener) { m_listener = listener; }

    // Announced peers in address order.
    std::vector<Peer> Announced() const EXCLUDES(m_lock);
    std::optional<Peer> Find(zolt::HostId host) const EXCLUDES(m_lock);
    // Announced peers of exactly this nick.
    std::vector<Peer> Named(const std::string& nick) const EXCLUDES(m_lock);
    // Announced peers whose status has come as well.
    size_t CompleteCount() const EXCLUDES(m_lock);

    void HandleHostConnect(zolt::HostId host, const std::string& name) override EXCLUDES(m_lock);
    void HandleHostDisconnect(zolt::HostId host, zolt::DisconnectionReason reason) override
        EXCLUDES(m_lock);
    void HandleHostPing(zolt::HostId, time_t) override {}
    void HandleStatus(zolt::HostId host, const zolt::Status& status) override EXCLUDES(m_lock);

private:
    Waiter& m_waiter;
    PeerListener* m_listener;
    mutable zolt::Mutex m_lock;
    std::map<zolt::HostId, Peer> m_peers GUARDED_BY(m_lock);
};

}  // namespace dravikcli
