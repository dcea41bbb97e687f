#pragma once

#include <vector>

#include "addresswatch.h"
#include "zolt/defs.h"
#include "zolt/localinterfaces.h"

struct ifaddrs;

namespace zolt {

// Where "to all" datagrams go: the broadcast address of every LAN this host is on, then the
// other networks the user named. Knows this host's own addresses, so that datagrams coming
// back from ourselves are recognised, and watches for address changes so that the
// interfaces are read again only when they change.
class NetworkTargets {
public:
    // Starts and stops watching for address changes (a run's lifetime).
    void OpenWatch() { m_watch.Open(); }
    void CloseWatch() { m_watch.Close(); }
    // Readable when addresses changed; -1 while not watching.
    int WatchDescriptor() const { return m_watch.fd(); }
    // Reads the pending change notices; true when there was one.
    bool TakeChanges() { return m_watch.Drain(); }

    // Reads the interfaces again (from the system, or from a list in getifaddrs' form) and
    // rebuilds the targets with others behind the LANs; returns the targets that are new.
    std::vector<HostId> Refresh(const std::vector<HostId>& others);
    std::vector<HostId> RefreshFrom(const ifaddrs* list, const std::vector<HostId>& others);

    // Each LAN's broadcast address, then the other networks, without repeats or 0.
    const std::vector<HostId>& Targets() const { return m_targets; }
    const LocalInterfaces& Interfaces() const { return m_interfaces; }
    bool IsOwn(HostId address) const { return m_interfaces.IsOwn(address); }

private:
    std::vector<HostId> rebuild(const std::vector<HostId>& others);

    LocalInterfaces m_interfaces;
    std::vector<HostId> m_targets;
    AddressWatch m_watch;
};

}  // namespace zolt
