#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "zolt/diagnostics.h"

namespace vemba {

// What the Network window shows, read from the engine and the system.
class NetworkProbe {
public:
    struct Reading {
        zolt::Diagnostics snapshot;
        std::optional<uint64_t> drops;  // the system's drop count of the engine's socket
    };

    virtual ~NetworkProbe() = default;

    // From any thread but the GUI thread: it waits up to wait for the engine's loop, and
    // reports it Busy when the loop does not answer in time.
    virtual Reading Read(std::chrono::milliseconds wait) = 0;
};

}  // namespace vemba
