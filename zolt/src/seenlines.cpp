/*
 * Drops repeated line ids per sender, using a ring of ids per host and a list of hosts in order of
 * recent use. Each window keeps an iterator into m_recent, so moving a host to the front is a
 * splice. The map and the list always hold the same hosts.
 */
#include "seenlines.h"

#include <algorithm>

namespace zolt {

bool SeenLines::FirstTime(HostId host, uint32_t id) {
    Window& window = windowOf(host);
    // A linear search over at most perHost ids.
    if (std::find(window.ids.begin(), window.ids.end(), id) != window.ids.end()) {
        return false;
    }
    if (window.ids.size() < m_perHost) {
        window.ids.push_back(id);
    } else {
        // The oldest id is overwritten. With perHost 3, after a, b and c, the id d replaces a at 0
        // and next becomes 1.
        window.ids[window.next] = id;
        window.next = (window.next + 1) % m_perHost;
    }
    return true;
}

SeenLines::Window& SeenLines::windowOf(HostId host) {
    const auto found = m_windows.find(host);
    if (found != m_windows.end()) {
        m_recent.splice(m_recent.begin(), m_recent, found->second.recent);
        return found->second;
    }
    // The host used least recently is evicted before the new one is added.
    if (m_windows.size() >= m_hosts) {
        m_windows.erase(m_recent.back());
        m_recent.pop_back();
    }
    m_recent.push_front(host);
    Window& window = m_windows[host];
    window.recent = m_recent.begin();
    return window;
}

}  // namespace zolt
