/*
 * Keeps the list of addresses that announcements go to: LAN broadcast targets from the local
 * interfaces first, then the configured other addresses that are nonzero and not already present.
 * Each refresh rebuilds the list and returns the targets that are new since the previous one, in
 * list order.
 */
#include "networktargets.h"

#include <algorithm>

namespace zolt {

std::vector<HostId> NetworkTargets::Refresh(const std::vector<HostId>& others) {
    m_interfaces.Read();
    return rebuild(others);
}

std::vector<HostId> NetworkTargets::RefreshFrom(const ifaddrs* list,
                                                const std::vector<HostId>& others) {
    m_interfaces.ReadFrom(list);
    return rebuild(others);
}

std::vector<HostId> NetworkTargets::rebuild(const std::vector<HostId>& others) {
    // Copied before clearing, so the new list can be compared against the old one.
    const std::vector<HostId> before = m_targets;
    m_targets.clear();
    for (const auto& lan : m_interfaces.Broadcasts()) {
        m_targets.push_back(lan.Target);
    }
    for (const HostId other : others) {
        if (other != 0 && std::find(m_targets.begin(), m_targets.end(), other) == m_targets.end()) {
            m_targets.push_back(other);
        }
    }
    std::vector<HostId> added;
    for (const HostId target : m_targets) {
        if (std::find(before.begin(), before.end(), target) == before.end()) {
            added.push_back(target);
        }
    }
    return added;
}

}  // namespace zolt
