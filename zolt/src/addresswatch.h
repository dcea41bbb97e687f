#pragma once

namespace zolt {

// Tells when this host's IPv4 addresses change: a netlink socket subscribed to address
// events of the network namespace it was opened in. The engine reads its own addresses
// again only then, instead of asking the system on every announcement it receives.
class AddressWatch {
public:
    AddressWatch() : m_fd(-1) {}
    ~AddressWatch() { Close(); }

    AddressWatch(const AddressWatch&) = delete;
    AddressWatch& operator=(const AddressWatch&) = delete;

    // False when the system offers no such socket; fd() then stays -1, which poll() skips.
    bool Open();
    void Close();
    // Reads every pending notification; true when there was at least one.
    bool Drain();
    int fd() const { return m_fd; }

private:
    int m_fd;
};

}  // namespace zolt
