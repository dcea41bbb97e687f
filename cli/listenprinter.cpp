/*
 * Turns presence events from the peer table and incoming lines from the engine into one output
 * line each. Text lines go through Notice, or straight to m_out for messages. JSON lines go
 * through Json, which callers pass extra fields already shaped as ", \"key\": value". Every line
 * reaches the shared LinePrinter as one call, so it is written and flushed whole.
 */
#include "listenprinter.h"

#include "clocktext.h"
#include "textformat.h"

namespace dravikcli {
namespace {

std::string Who(const Peer& peer) {
    const std::string address = zolt::HostIdToString(peer.host);
    return peer.nick.empty() ? address : LineText(peer.nick) + " (" + address + ")";
}

// Starts with a comma because Json appends it right after the address field. A peer without a
// status gets an empty description string.
std::string StatusFields(const Peer& peer) {
    return ", \"status\": " + JsonString(StatusName(peer.status)) + ", \"description\": " +
           JsonString(peer.status ? peer.status->GetDescription() : std::string());
}

std::string StatusText(const Peer& peer) {
    const std::string description = peer.status ? peer.status->GetDescription() : "";
    return "is " + StatusName(peer.status) +
           (description.empty() ? std::string() : ": " + LineText(description));
}

}  // namespace

void ListenPrinter::PeerJoined(const Peer& peer) {
    if (m_json) {
        Json("online", peer, peer.status ? StatusFields(peer) : "");
    } else {
        // Without a status only "is online" is printed. With one the line reads e.g. "is online
        // and is away: at lunch".
        Notice(peer, peer.status ? "is online and " + StatusText(peer) : "is online");
    }
}

void ListenPrinter::PeerRenamed(const Peer& peer, const std::string& oldNick) {
    if (m_json) {
        Json("renamed", peer, ", \"old_nick\": " + JsonString(oldNick));
    } else {
        // The notice names the peer by the old nick, so the line reads "* old (address) is now
        // called new".
        Peer before = peer;
        before.nick = oldNick;
        Notice(before, "is now called " + LineText(peer.nick));
    }
}

void ListenPrinter::PeerStatusChanged(const Peer& peer) {
    if (m_json) {
        Json("status", peer, StatusFields(peer));
    } else {
        Notice(peer, StatusText(peer));
    }
}

void ListenPrinter::PeerLeft(const Peer& peer, zolt::DisconnectionReason reason) {
    // Any reason other than zolt::Timeout is shown as a BYE.
    const bool timedOut = reason == zolt::Timeout;
    if (m_json) {
        Json("offline", peer,
             std::string(", \"reason\": ") + (timedOut ? "\"timeout\"" : "\"bye\""));
    } else {
        Notice(peer, timedOut ? "went silent and is offline" : "is offline");
    }
}

void ListenPrinter::HandleMessage(zolt::HostId host, const zolt::Message& message) {
    // A sender missing from the table gets a default Peer. Its host is set afterwards so the
    // address still shows, and the nick stays empty.
    Peer sender = m_peers.Find(host).value_or(Peer());
    sender.host = host;
    if (m_json) {
        Json("message", sender, ", \"text\": " + JsonString(message.GetBody()));
    } else {
        m_out.Line(ClockText(false) + " " + Who(sender) + ": " + LineText(message.GetBody()));
    }
}

void ListenPrinter::Json(const std::string& event, const Peer& peer, const std::string& extra) {
    // The JSON time comes from IsoTimeText, while text lines carry ClockText instead. The extra
    // fields are appended unescaped, so callers must pass valid JSON.
    m_out.Line("{\"time\": " + JsonString(IsoTimeText()) + ", \"event\": " + JsonString(event) +
               ", \"nick\": " + JsonString(peer.nick) +
               ", \"address\": " + JsonString(zolt::HostIdToString(peer.host)) + extra + "}");
}

void ListenPrinter::Notice(const Peer& peer, const std::string& what) {
    m_out.Line(ClockText(false) + " * " + Who(peer) + " " + what);
}

}  // namespace dravikcli
