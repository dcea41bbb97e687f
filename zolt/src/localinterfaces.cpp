/*
 * Reads the host's IPv4 interfaces. Every IPv4 address goes into the own-address list, and each
 * interface that is up, can broadcast and is not loopback also yields a directed broadcast target;
 * the targets are then sorted and made unique, so each broadcast address appears once.
 */
#include "zolt/localinterfaces.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <algorithm>

#include "zolt/sockaddr.h"

namespace zolt {
namespace {

HostId AddressOf(const sockaddr* address) {
    if (address == nullptr || address->sa_family != AF_INET) {
        return 0;
    }
    return SockAddr(*reinterpret_cast<const sockaddr_in*>(address)).GetAddr();
}

bool CarriesAnnouncements(const ifaddrs& entry) {
    const unsigned flags = entry.ifa_flags;
    return (flags & IFF_UP) && (flags & IFF_BROADCAST) && !(flags & IFF_LOOPBACK);
}

}  // namespace

bool LocalInterfaces::Read() {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) {
        return false;
    }
    ReadFrom(list);
    freeifaddrs(list);
    return true;
}

void LocalInterfaces::ReadFrom(const ifaddrs* list) {
    // Both lists are rebuilt from scratch, so an interface that has gone away drops out.
    m_addresses.clear();
    m_broadcasts.clear();
    for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET) {
            continue;
        }
        const HostId address = AddressOf(entry->ifa_addr);
        m_addresses.push_back(address);
        if (!CarriesAnnouncements(*entry)) {
            continue;
        }
        const HostId netmask = AddressOf(entry->ifa_netmask);
        const HostId target = DirectedBroadcast(address, netmask, AddressOf(entry->ifa_broadaddr));
        if (target == 0 || target == address) {
            continue;  // a /32 or /31 has no broadcast address to announce on
        }
        m_broadcasts.push_back(Broadcast{entry->ifa_name, address, netmask, target});
    }
    // Sorting by target puts equal targets side by side, which std::unique needs to remove them;
    // two interfaces on one subnet leave a single entry.
    std::sort(m_broadcasts.begin(), m_broadcasts.end(),
              [](const Broadcast& a, const Broadcast& b) { return a.Target < b.Target; });
    m_broadcasts.erase(
        std::unique(m_broadcasts.begin(), m_broadcasts.end(),
                    [](const Broadcast& a, const Broadcast& b) { return a.Target == b.Target; }),
        m_broadcasts.end());
}

bool LocalInterfaces::IsOwn(HostId address) const {
    return std::find(m_addresses.begin(), m_addresses.end(), address) != m_addresses.end();
}

HostId LocalInterfaces::DirectedBroadcast(HostId address, HostId netmask, HostId reported) {
    // With no broadcast address set, the C library reports the address itself there.
    if (reported != 0 && reported != address) {
        return reported;
    }
    return address | ~netmask;
}

}  // namespace zolt
