#pragma once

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

private:
    std::string m_prefix;
    int m_count;
    int m_subnet;
};

// Moves the calling thread into the named network namespace; throws std::runtime_error.
void EnterNamespace(const std::string& name);

// A UDP socket bound to port (0: any) inside the named namespace; it stays there whatever
// thread uses it afterwards.
std::unique_ptr<SockUDP> OpenSocketIn(const std::string& name, unsigned short port);
