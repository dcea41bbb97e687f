// The engine's diagnostics: the snapshot a caller asks for and the loop builds.
#include <algorithm>
#include <future>
#include <memory>

#include "engine.h"

namespace zolt {

// On the loop's own thread the snapshot is built in place, since waiting there on a posted request
// would block the loop that must answer it. From any other thread a promise is posted and the loop
// woken; a refused post gives an Idle snapshot, and no answer within wait gives a Busy one.
Diagnostics Engine::GetDiagnostics(std::chrono::milliseconds wait) {
    if (m_loop.IsCurrent()) {
        m_loop.AssertHeld();
        return collectDiagnostics();
    }
    auto reply = std::make_shared<std::promise<Diagnostics>>();
    auto answer = reply->get_future();
    if (!m_diagnosticsDesk.Post(std::move(reply))) {
        return idleDiagnostics(Diagnostics::Idle);
    }
    m_mailbox.Wake();
    if (answer.wait_for(wait) != std::future_status::ready) {
        return idleDiagnostics(Diagnostics::Busy);
    }
    return answer.get();
}

Diagnostics Engine::idleDiagnostics(Diagnostics::State state) const {
    Diagnostics snapshot;
    snapshot.RunState = state;
    snapshot.Nick = GetName();
    snapshot.Port = m_port;
    snapshot.OpenError = m_openError;
    snapshot.ReceiveBuffer = m_receiveBuffer;
    snapshot.SocketInode = m_socketInode;
    snapshot.Now = now();
    return snapshot;
}

// Every waiting request receives a copy of one snapshot, built once however many callers asked;
// with none waiting nothing is built.
void Engine::answerDiagnostics() {
    const auto replies = m_diagnosticsDesk.TakeAll();
    if (replies.empty()) {
        return;
    }
    const Diagnostics snapshot = collectDiagnostics();
    for (const auto& reply : replies) {
        reply->set_value(snapshot);
    }
}

// Each request the closed desk hands back is answered with an Idle snapshot, so no caller waits
// out its timeout.
void Engine::refuseDiagnostics() {
    for (const auto& reply : m_diagnosticsDesk.Close()) {
        reply->set_value(idleDiagnostics(Diagnostics::Idle));
    }
}

InterfaceDiagnostics Engine::targetDiagnostics(const std::string& name, HostId address,
                                               HostId netmask, HostId target) const {
    const TrafficStats::SendResult sent = m_traffic.LastSend(target);
    return InterfaceDiagnostics{name, address, netmask, target, sent.Sent, sent.Error};
}

Diagnostics Engine::collectDiagnostics() const {
    // Starts from the idle fields, then reports the bound port in place of the configured one.
    Diagnostics snapshot = idleDiagnostics(Diagnostics::Running);
    snapshot.Port = m_boundPort;
    m_traffic.FillCounts(snapshot);
    snapshot.PeersNotListed = m_peers.NotListed();
    const auto& lans = m_targets.Interfaces().Broadcasts();
    for (const auto& lan : lans) {
        snapshot.Interfaces.push_back(
            targetDiagnostics(lan.Interface, lan.Address, lan.Netmask, lan.Target));
    }
    // Targets that are no LAN's broadcast address go under other networks, with empty name and
    // zero address and netmask.
    for (const HostId other : m_targets.Targets()) {
        if (std::none_of(lans.begin(), lans.end(), [other](const LocalInterfaces::Broadcast& lan) {
                return lan.Target == other;
            })) {
            snapshot.OtherNetworks.push_back(targetDiagnostics(std::string(), 0, 0, other));
        }
    }
    for (const auto& entry : m_peers.Hosts()) {
        const TrafficStats::Sender* heard = m_traffic.Find(entry.first);
        const HostListItem& peer = entry.second;
        if (!peer.Announced) {
            continue;  // listed with the unlisted senders below
        }
        // Without traffic stats for the host, first-seen falls back to its last ping and the
        // counts are zero; the asked flag is true while the last request to announce is newer than
        // anything heard from it.
        snapshot.Peers.push_back(PeerDiagnostics{
            entry.first, peer.Name, heard != nullptr ? heard->Presence : 0,
            peer.AskedAt > peer.LastPing, heard != nullptr ? heard->FirstSeen : peer.LastPing,
            peer.LastPing, heard != nullptr ? heard->Datagrams : 0, peer.Capable,
            m_delivery.Outstanding(entry.first)});
    }
    // Unannounced senders heard within PingTimeout seconds are listed; with Now 1000 and
    // PingTimeout 30, a sender last heard at 970 is kept and one at 969 is dropped.
    const time_t recent = snapshot.Now - PingTimeout;
    for (const auto& entry : m_traffic.Senders()) {
        if (m_peers.IsAnnounced(entry.first) || entry.second.LastHeard < recent) {
            continue;
        }
        snapshot.Unlisted.push_back(UnlistedSender{entry.first, entry.second.LastHeard,
                                                   entry.second.LastAsked, entry.second.Datagrams});
    }
    return snapshot;
}

}  // namespace zolt
