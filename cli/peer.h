#pragma once

#include <optional>
#include <string>

#include "zolt/defs.h"
#include "zolt/status.h"

namespace dravikcli {

// What is known of one peer.
struct Peer {
    zolt::HostId host = 0;
    std::string nick;  // from its latest INIT; empty until it announces itself
    bool announced = false;
    std::optional<zolt::Status> status;  // from its latest STATUS
};

// "available", "away", "busy", or "unknown" (no status yet, or a type this program does not
// know).
std::string StatusName(const std::optional<zolt::Status>& status);

}  // namespace dravikcli
