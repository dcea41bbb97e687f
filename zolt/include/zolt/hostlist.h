#pragma once

#include <ctime>
#include <map>
#include <string>

#include "zolt/defs.h"

namespace zolt {

// What the engine keeps per live peer.
struct HostListItem {
    std::string Name;  // from the peer's INIT
    time_t LastPing;   // when the INIT that listed it, or its latest PING, arrived
};

// Live peers in ascending HostId order.
typedef std::map<HostId, HostListItem> HostList;

}  // namespace zolt
