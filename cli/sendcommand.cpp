/*
 * Sends one line to a peer named by IPv4 address or by nick and reports whether it arrived. Run
 * registers a PeerTable, CapabilityWatch and DeliveryLog with the engine, then waits in two
 * stages. FindTarget waits for the first match, and Settle waits a little longer for more peers of
 * a nick and for the target's capability record. Only a single match is sent to, and the run then
 * waits for every part to be reported.
 */
#include "sendcommand.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstdio>

#include "capabilitywatch.h"
#include "deliverylog.h"
#include "exitcode.h"
#include "peertable.h"
#include "runtimefailure.h"
#include "session.h"
#include "textformat.h"

namespace dravikcli {
namespace {

const std::chrono::seconds kDefaultWait(5);
// Answers to an announcement are spread over at most 500 ms on a large LAN; the capability
// record comes right behind its answer.
const std::chrono::milliseconds kSettle(600);

// A target that parses as a dotted IPv4 address is taken as an address, anything else as a nick;
// ntohl puts the result in host byte order for the table lookup.
std::optional<zolt::HostId> AddressOf(const std::string& target) {
    in_addr address{};
    if (inet_pton(AF_INET, target.c_str(), &address) != 1) {
        return std::nullopt;
    }
    return ntohl(address.s_addr);
}

// An empty part list counts as not sent, so a line that yields no parts fails.
bool AllSent(const std::vector<zolt::SentPart>& parts) {
    return !parts.empty() && std::all_of(parts.begin(), parts.end(),
                                         [](const zolt::SentPart& part) { return part.sent; });
}

bool AnyTracked(const std::vector<zolt::SentPart>& parts) {
    return std::any_of(parts.begin(), parts.end(),
                       [](const zolt::SentPart& part) { return part.tracked; });
}

void Error(const std::string& text) {
    std::fprintf(stderr, "dravik-cli: %s\n", text.c_str());
}

}  // namespace

int SendCommand::Run() {
    PeerTable peers(m_waiter);
    CapabilityWatch capabilities(m_waiter);
    DeliveryLog deliveries(m_waiter);
    Session session(m_options, m_waiter);
    session.Engine().RegisterHostConnectionHandler(&peers);
    session.Engine().RegisterStatusHandler(&peers);
    session.Engine().RegisterConnectionDataHandler(&capabilities);
    session.Engine().RegisterDeliveryHandler(&deliveries);
    session.Start();

    std::vector<Peer> found = FindTarget(peers, session);
    if (!found.empty()) {
        // Settle replaces the first result: it may grow for a shared nick, or become empty if the
        // peer left meanwhile.
        found = Settle(peers, session, [&](zolt::HostId host) { return capabilities.Known(host); });
    }
    if (session.Broken()) {
        throw RuntimeFailure("the network socket failed before the line was sent");
    }
    // Checked before the empty case, so an interrupted wait is not reported as a peer that never
    // answered.
    if (m_waiter.Interrupted()) {
        Error("interrupted: nothing was sent");
        return kExitFailed;
    }
    if (found.empty()) {
        Error("no peer " + LineText(m_options.target) + " answered within the wait");
        return kExitFailed;
    }
    if (found.size() > 1) {
        std::string addresses;
        for (const Peer& peer : found) {
            addresses += (addresses.empty() ? "" : ", ") + zolt::HostIdToString(peer.host);
        }
        Error("several peers are called " + LineText(m_options.target) + " (" + addresses +
              "): send to one of the addresses");
        return kExitFailed;
    }
    const Peer& peer = found.front();
    const std::vector<zolt::SentPart> parts = session.Engine().SendLine(m_options.text, peer.host);
    if (!AllSent(parts)) {
        Error("the line could not be sent to " + Describe(peer));
        return kExitFailed;
    }
    // No deadline: the wait ends when the delivery log has a report for every part, the socket
    // fails or a signal arrives.
    m_waiter.WaitFor([&] { return session.Broken() || deliveries.AllReported(parts); });
    // Parts still waiting are reported not delivered as the run ends.
    session.Stop();
    if (!deliveries.AllDelivered(parts)) {
        Error("the line was not delivered to " + Describe(peer) + ": no receipt came");
        return kExitFailed;
    }
    std::printf(AnyTracked(parts) ? "delivered to %s\n" : "sent to %s, which gives no receipts\n",
                Describe(peer).c_str());
    return kExitOk;
}

std::vector<Peer> SendCommand::Matches(const PeerTable& peers) const {
    const std::optional<zolt::HostId> address = AddressOf(m_options.target);
    if (!address) {
        return peers.Named(m_options.target);
    }
    const std::optional<Peer> peer = peers.Find(*address);
    // A host known only from a STATUS, not yet announced, is not a match.
    if (!peer || !peer->announced) {
        return {};
    }
    return {*peer};
}

std::vector<Peer> SendCommand::FindTarget(const PeerTable& peers, const Session& session) const {
    const auto deadline = std::chrono::steady_clock::now() + m_options.wait.value_or(kDefaultWait);
    std::vector<Peer> found;
    m_waiter.WaitFor(
        [&] {
            // Matches is recomputed on each wake-up, so found holds the latest result when the
            // wait ends, also on a timeout.
            found = Matches(peers);
            return session.Broken() || !found.empty();
        },
        deadline);
    return found;
}

std::vector<Peer> SendCommand::Settle(const PeerTable& peers, const Session& session,
                                      const std::function<bool(zolt::HostId)>& capable) const {
    // A nick is waited on to the end, since a second peer of that nick may still answer.
    const bool byAddress = AddressOf(m_options.target).has_value();
    std::vector<Peer> found;
    m_waiter.WaitFor(
        [&] {
            found = Matches(peers);
            // By address the wait ends as soon as the capability record is known; an empty match
            // ends it at once, since there is nothing to send to.
            return session.Broken() || found.empty() || (byAddress && capable(found.front().host));
        },
        std::chrono::steady_clock::now() + kSettle);
    return found;
}

std::string SendCommand::Describe(const Peer& peer) const {
    return LineText(peer.nick) + " (" + zolt::HostIdToString(peer.host) + ")";
}

}  // namespace dravikcli
