/*
 * Builds and tears down private network namespaces and bridges through the netns script, and opens
 * sockets inside them. Each TestNetwork method runs one script subcommand with the process-id
 * prefix as its set name. The constructor brings LAN 1 up and reads its third octet; AddLan does
 * the same for further LANs. Addresses are then computed locally as 10.99.subnet.host.
 * OpenSocketIn enters a namespace on a short-lived thread, so the calling thread stays where it
 * was.
 */
#include "testnetwork.h"

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <stdexcept>
#include <thread>

#ifndef DRAVIK_NETNS_SCRIPT
#error "DRAVIK_NETNS_SCRIPT must name scripts/netns.sh"
#endif

namespace {

// stderr is merged into the pipe, so a failure's message carries everything the script printed.
std::string RunScript(const std::string& arguments) {
    const std::string command = std::string(DRAVIK_NETNS_SCRIPT) + " " + arguments + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        throw std::runtime_error("cannot run " + command);
    }
    std::string output;
    char chunk[256];
    while (std::fgets(chunk, sizeof chunk, pipe) != nullptr) {
        output += chunk;
    }
    // pclose gives the wait status, so a nonzero exit or a death by signal both throw.
    if (pclose(pipe) != 0) {
        throw std::runtime_error(command + " failed: " + output);
    }
    return output;
}

}  // namespace

TestNetwork::TestNetwork(const std::string& kind, int count)
    : m_prefix(kind + std::to_string(getpid())), m_count(count) {
    RunScript("up " + m_prefix + " " + std::to_string(count));
    // stoi skips leading blanks and stops at the trailing newline; output that is not a number
    // throws std::invalid_argument.
    m_subnet = std::stoi(RunScript("subnet " + m_prefix));
}

TestNetwork::~TestNetwork() {
    // A destructor must not throw, so a failed teardown is only reported on stderr.
    try {
        RunScript("down " + m_prefix);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
    }
}

bool TestNetwork::Allowed() {
    return geteuid() == 0;
}

std::string TestNetwork::Namespace(int i) const {
    return m_prefix + "-" + std::to_string(i);
}

zolt::HostId TestNetwork::Address(int i) const {
    // Example: subnet 7 and i 3 give 0x0A630703, that is 10.99.7.3.
    return (10u << 24) | (99u << 16) | (static_cast<unsigned>(m_subnet) << 8) |
           static_cast<unsigned>(i);
}

void TestNetwork::AddLan(int lan) {
    RunScript("lan " + m_prefix + " " + std::to_string(lan));
    m_lanSubnets[lan] = std::stoi(RunScript("subnet " + m_prefix + " " + std::to_string(lan)));
}

zolt::HostId TestNetwork::Address(int lan, int host) const {
    // LAN 1 uses the octet read at construction; any other LAN must have been added first, or at
    // throws std::out_of_range.
    const int subnet = lan == 1 ? m_subnet : m_lanSubnets.at(lan);
    return (10u << 24) | (99u << 16) | (static_cast<unsigned>(subnet) << 8) |
           static_cast<unsigned>(host);
}

std::string TestNetwork::Subnet(int lan) const {
    return zolt::HostIdToString(Address(lan, 0)) + "/24";
}

std::string TestNetwork::AddNamespace(const std::string& name) {
    RunScript("node " + m_prefix + " " + name);
    return m_prefix + "-" + name;
}

void TestNetwork::Attach(const std::string& ns, int lan, const std::string& device, int host) {
    // With host 0 or less no address argument is passed, leaving the interface without one.
    RunScript("attach " + m_prefix + " " + ns + " " + std::to_string(lan) + " " + device +
              (host > 0 ? " " + std::to_string(host) : std::string()));
}

void TestNetwork::AddAddress(const std::string& ns, int lan, const std::string& device, int host) {
    RunScript("address " + m_prefix + " " + ns + " " + std::to_string(lan) + " " + device + " " +
              std::to_string(host));
}

void TestNetwork::RemoveDefaultRoute(const std::string& ns) {
    RunScript("route " + m_prefix + " " + ns + " del default");
}

void TestNetwork::AddRoute(const std::string& ns, int to, zolt::HostId gateway) {
    RunScript("route " + m_prefix + " " + ns + " add " + Subnet(to) + " via " +
              zolt::HostIdToString(gateway));
}

void TestNetwork::EnableForwarding(const std::string& ns) {
    RunScript("forward " + m_prefix + " " + ns);
}

void EnterNamespace(const std::string& name) {
    const std::string path = "/var/run/netns/" + name;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        throw std::runtime_error("cannot open " + path);
    }
    // setns moves only the calling thread; the descriptor is closed before the result is checked,
    // so it never leaks.
    const int result = setns(fd, CLONE_NEWNET);
    close(fd);
    if (result != 0) {
        throw std::runtime_error("cannot enter " + path);
    }
}

std::unique_ptr<SockUDP> OpenSocketIn(const std::string& name, unsigned short port) {
    std::unique_ptr<SockUDP> sock;
    std::exception_ptr failure;
    // Entering the namespace on a thread of its own leaves the caller's thread untouched; the
    // socket keeps the namespace it was made in, and any exception is carried back through
    // failure.
    std::thread opener([&] {
        try {
            EnterNamespace(name);
            sock = std::make_unique<SockUDP>(port);
        } catch (...) {
            failure = std::current_exception();
        }
    });
    opener.join();
    if (failure) {
        std::rethrow_exception(failure);
    }
    return sock;
}
