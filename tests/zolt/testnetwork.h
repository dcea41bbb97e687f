#pragma once

#include <map>
#include <memory>
#include <string>

#include "zolt/defs.h"
#include "zolt/socket.h"

// A private network of our own, made by scripts/netns.sh: an isolated bridge and count
// namespaces "<prefix>-1".."<prefix>-count", namespace i holding 10.99.X.i on its eth0.
// The prefix carries the process id, so that concurrent test processes never share a set
// and a sweep can tell leftovers of dead processes. Removed again by the destructor.
class TestNetwork {
public:
    // Throws std::runtime_error when the set cannot be made.
    TestNetwork(const std::string& kind, int count);
    ~TestNetwork();

    TestNetwork(const TestNetwork&) = delete;
    TestNetwork& operator=(const TestNetwork&) = delete;

    // Only root can make namespaces.
    static bool Allowed();

    std::string Namespace(int i) const;
    zolt::HostId Address(int i) const;
    int Count() const { return m_count; }

    // Further LANs, namespaces and links of the same set, for tests that span several LANs
    // and routers; all of it goes with the set. LAN 1 is the bridge the namespaces above sit
    // on; LANs 2-9 are more isolated bridges, each with a /24 of its own. Each throws
    // std::runtime_error when the script fails.
    void AddLan(int lan);
    // Address host of LAN lan (10.99.Y.host).
    zolt::HostId Address(int lan, int host) const;
    // "10.99.Y.0/24" of LAN lan.
    std::string Subnet(int lan) const;
    // A namespace "<prefix>-<name>" with lo only; returns that full name.
    std::string AddNamespace(const std::string& name);
    // A veth interface named device in namespace ns, up, on LAN lan; with host > 0 it holds
    // address host of that LAN.
    void Attach(const std::string& ns, int lan, const std::string& device, int host = 0);
    // Adds address host of LAN lan (a /24, no broadcast address given) to device in ns.
    void AddAddress(const std::string& ns, int lan, const std::string& device, int host);
    void RemoveDefaultRoute(const std::string& ns);
    // In ns, LAN to's subnet is reached through gateway.
    void AddRoute(const std::string& ns, int to, zolt::HostId gateway);
    // ns passes IPv4 datagrams on between its interfaces.
    void EnableForwarding(const std::string& ns);

private:
    std::string m_prefix;
    int m_count;
    int m_subnet;
    std::map<int, int> m_lanSubnets;  // LAN → third octet, for LANs 2-9
};

// Moves the calling thread into the named network namespace; throws std::runtime_error.
void EnterNamespace(const std::string& name);

// A UDP socket bound to port (0: any) inside the named namespace; it stays there whatever
// thread uses it afterwards.
std::unique_ptr<SockUDP> OpenSocketIn(const std::string& name, unsigned short port);
