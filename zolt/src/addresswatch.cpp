#include "addresswatch.h"

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <unistd.h>

namespace zolt {

bool AddressWatch::Open() {
    Close();
    m_fd = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE);
    if (m_fd < 0) {
        return false;
    }
    sockaddr_nl local{};
    local.nl_family = AF_NETLINK;
    // Links too: an interface going up or down changes where announcements can go.
    local.nl_groups = RTMGRP_IPV4_IFADDR | RTMGRP_LINK;
    if (bind(m_fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        Close();
        return false;
    }
    return true;
}

void AddressWatch::Close() {
    if (m_fd >= 0) {
        close(m_fd);
        m_fd = -1;
    }
}

bool AddressWatch::Drain() {
    // The content does not matter: any address event means "read the addresses again".
    char buf[4096];
    bool any = false;
    while (m_fd >= 0 && recv(m_fd, buf, sizeof buf, 0) > 0) {
        any = true;
    }
    return any;
}

}  // namespace zolt
