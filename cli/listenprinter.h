#pragma once

#include <string>

#include "lineprinter.h"
#include "peerlistener.h"
#include "peertable.h"
#include "zolt/messagehandler.h"

namespace dravikcli {

// What dravik-cli listen prints: one line per incoming chat line and per presence change,
// as text ("12:00:01 alice (10.99.0.2): hello", "12:00:01 * alice (10.99.0.2) is away: at
// lunch") or as one JSON object a line.
class ListenPrinter : public PeerListener, public zolt::MessageHandler {
public:
    // peers: where the nick of a line's sender is looked up.
    ListenPrinter(LinePrinter& out, const PeerTable& peers, bool json)
        : m_out(out), m_peers(peers), m_json(json) {}

    void PeerJoined(const Peer& peer) override;
    void PeerRenamed(const Peer& peer, const std::string& oldNick) override;
    void PeerStatusChanged(const Peer& peer) override;
    void PeerLeft(const Peer& peer, zolt::DisconnectionReason reason) override;
    void HandleMessage(zolt::HostId host, const zolt::Message& message) override;

private:
    // A JSON line of event with the peer's nick and address, then extra ("\"k\": v" pairs).
    void Json(const std::string& event, const Peer& peer, const std::string& extra = "");
    // A text line about the peer: "* nick (address) what".
    void Notice(const Peer& peer, const std::string& what);

    LinePrinter& m_out;
    const PeerTable& m_peers;
    const bool m_json;
};

}  // namespace dravikcli
