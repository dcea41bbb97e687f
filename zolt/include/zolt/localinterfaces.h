#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "zolt/defs.h"

struct ifaddrs;

namespace zolt {

// A snapshot of this host's IPv4 interfaces: every own address (to recognise datagrams
// that come back from ourselves) and the broadcast address of every interface that can
// carry an announcement to a LAN (up, broadcast-capable, not loopback).
class LocalInterfaces {
public:
    // One interface address that announcements go to.
    struct Broadcast {
        std::string Interface;  // "eth0"
        HostId Address;         // our address on it
        HostId Netmask;
        HostId Target;  // where "to all" datagrams go on this LAN
    };

    // Asks the system; false (and nothing read) when it cannot say.
    bool Read();
    // The same from a list in getifaddrs' form, so that the rules can be tested.
    void ReadFrom(const ifaddrs* list);

    bool IsOwn(HostId address) const;
    const std::vector<HostId>& Addresses() const { return m_addresses; }
    // One entry per distinct target, in ascending target order.
    const std::vector<Broadcast>& Broadcasts() const { return m_broadcasts; }

    // The broadcast address of a LAN: the one the interface reports, or, where none is set
    // (`ip addr add` without `brd +`; the system then reports 0 or the address itself),
    // all host bits of address set.
    static HostId DirectedBroadcast(HostId address, HostId netmask, HostId reported);

private:
    std::vector<HostId> m_addresses;
    std::vector<Broadcast> m_broadcasts;
};

}  // namespace zolt
