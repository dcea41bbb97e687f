#pragma once

#include <functional>
#include <string>
#include <vector>

#include "options.h"
#include "peer.h"
#include "waiter.h"

namespace dravikcli {

class PeerTable;
class Session;

// dravik-cli send: announces itself, waits for the target to be listed, sends the line and
// waits for its receipt where the peer gives receipts; then says BYE.
class SendCommand {
public:
    SendCommand(const Options& options, Waiter& waiter) : m_options(options), m_waiter(waiter) {}

    // kExitOk when delivered (or sent to a peer that gives no receipts), kExitFailed when the
    // peer is not found, the nick is ambiguous or the line was not delivered. Throws
    // RuntimeFailure.
    int Run();

private:
    // The listed peers the target names: by address, or all of that nick.
    std::vector<Peer> Matches(const PeerTable& peers) const;
    // Waits for the target; empty when it did not come in time.
    std::vector<Peer> FindTarget(const PeerTable& peers, const Session& session) const;
    // After the first match: time for the other peers of the nick and the target's
    // capability record to arrive.
    std::vector<Peer> Settle(const PeerTable& peers, const Session& session,
                             const std::function<bool(zolt::HostId)>& capable) const;
    std::string Describe(const Peer& peer) const;

    const Options& m_options;
    Waiter& m_waiter;
};

}  // namespace dravikcli
