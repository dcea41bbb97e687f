#pragma once

#include <cstdint>
#include <string>

namespace vemba {

// One line of a chat as the history keeps it.
struct HistoryLine {
    int64_t id = 0;    // row id, set by Append
    std::string peer;  // the peer's nickname (UTF-8): lines are keyed by it
    // The peer's IPv4 address (host order as zolt::HostId), kept beside each line.
    uint32_t address = 0;
    bool outgoing = false;
    int64_t time = 0;  // seconds since the epoch, UTC
    std::string text;  // UTF-8
    enum State { Shown = 0, Delivered = 1, NotDelivered = 2 };
    int state = Shown;

    static bool IsKnownState(int state) {
        return state == Shown || state == Delivered || state == NotDelivered;
    }
};

}  // namespace vemba
