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
    if (pclose(pipe) != 0) {
        throw std::runtime_error(command + " failed: " + output);
    }
    return output;
}

}  // namespace

TestNetwork::TestNetwork(const std::string& kind, int count)
    : m_prefix(kind + std::to_string(getpid())), m_count(count) {
    RunScript("up " + m_prefix + " " + std::to_string(count));
    m_subnet = std::stoi(RunScript("subnet " + m_prefix));
}

TestNetwork::~TestNetwork() {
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
    return (10u << 24) | (99u << 16) | (static_cast<unsigned>(m_subnet) << 8) |
           static_cast<unsigned>(i);
}

void EnterNamespace(const std::string& name) {
    const std::string path = "/var/run/netns/" + name;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        throw std::runtime_error("cannot open " + path);
    }
    const int result = setns(fd, CLONE_NEWNET);
    close(fd);
    if (result != 0) {
        throw std::runtime_error("cannot enter " + path);
    }
}

std::unique_ptr<SockUDP> OpenSocketIn(const std::string& name, unsigned short port) {
    std::unique_ptr<SockUDP> sock;
    std::exception_ptr failure;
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
