#pragma once

#include <string>
#include <vector>

#include "zolt/defs.h"

// The addresses simulated hosts send from: 10.99.252.0/22, beside every bridge subnet that
// scripts/netns.sh hands out (10.99.1-250.0/24). The whole range is local to the crowd's
// namespace and reached from the others through that namespace's one address, so that the
// kernel's neighbour table (shared by all namespaces, and full near 1,000 entries) holds a
// single entry for the whole crowd.

// The first count addresses of the range, skipping those ending in .0 and .255, which real
// hosts on /24 networks never have. Throws when the range is too small.
std::vector<zolt::HostId> CrowdAddresses(int count);

// Makes the range local to crowdNs and routes it from fromNs through gateway, crowdNs's
// address on their shared LAN. Throws when the ip tool fails.
void RouteCrowd(const std::string& crowdNs, zolt::HostId gateway, const std::string& fromNs);
