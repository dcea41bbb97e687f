#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <unordered_map>
#include <vector>

#include "zolt/defs.h"

namespace zolt {

// The chat-line ids recently received from each sender, so that a line sent again because
// its receipt was lost is shown once. Bounded: the last perHost ids of each sender, and at
// most hosts senders; the sender heard from least recently is forgotten first.
class SeenLines {
public:
    SeenLines(size_t perHost, size_t hosts) : m_perHost(perHost), m_hosts(hosts) {}

    // True when id is new from host (and remembers it); false for one seen recently.
    bool FirstTime(HostId host, uint32_t id);
    size_t Hosts() const { return m_windows.size(); }

private:
    struct Window {
        std::vector<uint32_t> ids;  // a ring once full
        size_t next = 0;            // where the next id goes once full
        std::list<HostId>::iterator recent;
    };

    Window& windowOf(HostId host);

    size_t m_perHost;
    size_t m_hosts;
    std::unordered_map<HostId, Window> m_windows;
    std::list<HostId> m_recent;  // most recently heard first
};

}  // namespace zolt
