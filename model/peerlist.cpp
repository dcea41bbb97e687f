#include "peerlist.h"

namespace vemba {

int PeerList::Find(zolt::HostId host) const {
    for (size_t i = 0; i < m_items.size(); ++i) {
        if (m_items[i].equal_to(host)) return static_cast<int>(i);
    }
    return -1;
}

}  // namespace vemba
