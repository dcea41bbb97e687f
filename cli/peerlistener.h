#pragma once

#include "peer.h"
#include "zolt/disconnectionreason.h"

namespace dravikcli {

// Told by a PeerTable of every change it makes, on the engine's loop thread, after the
// change; the peers passed are copies.
class PeerListener {
public:
    virtual ~PeerListener() = default;
    // A host announced itself for the first time (or again after it left).
    virtual void PeerJoined(const Peer& peer) = 0;
    // A listed peer announced a new nick.
    virtual void PeerRenamed(const Peer& peer, const std::string& oldNick) = 0;
    // A status that differs from the last one the peer sent.
    virtual void PeerStatusChanged(const Peer& peer) = 0;
    virtual void PeerLeft(const Peer& peer, zolt::DisconnectionReason reason) = 0;
};

}  // namespace dravikcli
