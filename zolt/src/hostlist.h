#pragma once

#include <cstdint>
#include <ctime>
#include <map>
#include <string>

#include "zolt/defs.h"

namespace zolt {

// What the engine keeps per live peer.
struct HostListItem {
    HostListItem(const std::string& name, time_t lastPing)
        : Name(name),
          LastPing(lastPing),
          AskedAt(0),
          Announced(true),
          Capable(false),
          CapabilityQuery(0) {}

    std::string Name;  // from the peer's latest INIT; empty while it has not announced
    time_t LastPing;   // when anything last arrived from it
    time_t AskedAt;    // when it was last asked to announce itself; 0: not since it announced
    bool Announced;    // false for a sender known only from STATUS, MESSAGE or COMMAND
    bool Capable;      // said it takes chat lines with receipts; until it leaves the list
    uint32_t CapabilityQuery;  // id of the capability query last sent to it; 0: none
};

// Live peers in ascending HostId order.
typedef std::map<HostId, HostListItem> HostList;

}  // namespace zolt
