/*
 * Turns a diagnostics snapshot into findings, each a problem with advice for the user. A Busy
 * snapshot yields only a not-responding finding. Otherwise the open error is checked (only an Idle
 * snapshot can carry one), the broadcast, send and silence checks run only on a Running snapshot,
 * and kernel drops are checked from the history in any state. Each check returns nothing when its
 * problem is absent, so the list holds only problems found, in that fixed order.
 */
#include "zolt/networkchecks.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace zolt {
namespace {

std::string Port(const Diagnostics& snapshot) {
    return std::to_string(snapshot.Port);
}

std::optional<Finding> OpenProblem(const Diagnostics& snapshot) {
    if (snapshot.RunState != Diagnostics::Idle || snapshot.OpenError == 0) {
        return std::nullopt;
    }
    // A port in use gets its own finding naming the port; any other error number is reported with
    // its strerror text.
    if (snapshot.OpenError == EADDRINUSE) {
        return Finding{Finding::PortTaken,
                       "UDP port " + Port(snapshot) + " is taken by another program.",
                       "Close that program (`ss -ulpn sport = :" + Port(snapshot) +
                           "` shows which one) or choose another port in Settings; every "
                           "peer must use the same port."};
    }
    return Finding{Finding::OpenFailed,
                   "The network socket could not be opened: " +
                       std::string(std::strerror(snapshot.OpenError)) + ".",
                   "Check that the network is configured, then connect again."};
}

std::optional<Finding> NoBroadcastProblem(const Diagnostics& snapshot) {
    if (!snapshot.Interfaces.empty()) {
        return std::nullopt;
    }
    return Finding{Finding::NoBroadcast,
                   "No network interface can broadcast: nobody on a LAN hears our "
                   "announcements.",
                   "Connect to a LAN (an interface that is up and has a broadcast address), "
                   "or add the peers' addresses under Settings, Other networks."};
}

std::optional<Finding> SendProblem(const Diagnostics& snapshot) {
    std::vector<InterfaceDiagnostics> targets = snapshot.Interfaces;
    targets.insert(targets.end(), snapshot.OtherNetworks.begin(), snapshot.OtherNetworks.end());
    int error = 0;
    for (const InterfaceDiagnostics& target : targets) {
        // One target whose last send succeeded clears the check; otherwise the error of the last
        // target that was sent to is reported, and targets never sent to are skipped. A LAN sent
        // with ENETUNREACH and another network not yet sent to leaves ENETUNREACH, and the finding
        // stands.
        if (target.Sent && target.LastSendError == 0) {
            return std::nullopt;
        }
        error = target.Sent ? target.LastSendError : error;
    }
    if (error == 0) {
        return std::nullopt;  // nothing was sent anywhere yet
    }
    return Finding{Finding::SendsFailing,
                   "Every datagram fails to leave: " + std::string(std::strerror(error)) + ".",
                   "Check that the network cable or Wi-Fi is connected and that no firewall "
                   "rejects outgoing UDP port " +
                       Port(snapshot) + " (`nft list ruleset` or `ufw status`)."};
}

std::optional<Finding> SilenceProblem(const Diagnostics& snapshot, int keepAlivePeriod) {
    // Counted from the later of the last datagram heard and the run's start, so a fresh run is not
    // flagged: with keepAlivePeriod 30, a run started at 1000 and nothing heard, 1059 gives
    // nothing and 1060 a finding of 60 seconds.
    const time_t since = std::max(snapshot.LastHeardAny, snapshot.RunStarted);
    if (snapshot.Now - since < 2 * static_cast<time_t>(keepAlivePeriod)) {
        return std::nullopt;
    }
    return Finding{Finding::Silence,
                   "Nothing has been received from anyone for " +
                       std::to_string(snapshot.Now - since) + " seconds.",
                   "A firewall may be dropping UDP port " + Port(snapshot) +
                       ": check `nft list ruleset` or `ufw status`, and allow incoming UDP on "
                       "that port."};
}

std::optional<Finding> DropsProblem(const CheckHistory& history) {
    // Both counts must be known and the count must have grown; an equal or lower count gives
    // nothing.
    if (!history.DropsBefore || !history.DropsNow || *history.DropsNow <= *history.DropsBefore) {
        return std::nullopt;
    }
    return Finding{Finding::KernelDrops,
                   "The system dropped " +
                       std::to_string(*history.DropsNow - *history.DropsBefore) +
                       " incoming datagrams because our receive buffer was full.",
                   "The receive buffer is too small: raise net.core.rmem_max (sysctl -w "
                   "net.core.rmem_max=8388608) and connect again."};
}

}  // namespace

std::vector<Finding> CheckNetwork(const Diagnostics& snapshot, const CheckHistory& history,
                                  int keepAlivePeriod) {
    std::vector<Finding> findings;
    auto add = [&findings](std::optional<Finding> finding) {
        if (finding) {
            findings.push_back(std::move(*finding));
        }
    };
    // A Busy snapshot stops the checks here, with its finding the only one.
    if (snapshot.RunState == Diagnostics::Busy) {
        findings.push_back(Finding{Finding::NotResponding,
                                   "The network engine did not answer in time.",
                                   "It is busy, perhaps with a flood of datagrams: check again "
                                   "in a moment."});
        return findings;
    }
    add(OpenProblem(snapshot));
    if (snapshot.RunState == Diagnostics::Running) {
        add(NoBroadcastProblem(snapshot));
        add(SendProblem(snapshot));
        add(SilenceProblem(snapshot, keepAlivePeriod));
    }
    add(DropsProblem(history));
    return findings;
}

}  // namespace zolt
