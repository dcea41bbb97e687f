#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "zolt/diagnostics.h"

namespace zolt {

// One problem found in an engine's diagnostics: what is wrong and what to do about it,
// in words for the user.
struct Finding {
    enum Kind {
        PortTaken,      // another program holds our port
        OpenFailed,     // the socket could not be opened for another reason
        NoBroadcast,    // no interface can carry an announcement
        SendsFailing,   // no datagram leaves
        Silence,        // nothing heard from anyone for two keep-alive periods
        KernelDrops,    // the system drops datagrams: our receive queue overflows
        NotResponding,  // the engine did not answer in time
    };
    Kind What;
    std::string Problem;
    std::string Remedy;
};

// What earlier looks at the network showed, beside the snapshot being checked.
struct CheckHistory {
    // The system's drop count of our socket at an earlier look and now (/proc/net/udp).
    std::optional<uint64_t> DropsBefore;
    std::optional<uint64_t> DropsNow;
};

// Seconds between the keep-alives every peer sends (PING every PingTime seconds, one late).
const int kKeepAlivePeriod = PingTime + 1;

// The problems a snapshot shows, most fundamental first; empty when none is found.
std::vector<Finding> CheckNetwork(const Diagnostics& snapshot, const CheckHistory& history,
                                  int keepAlivePeriod = kKeepAlivePeriod);

}  // namespace zolt
