#include "socketdrops.h"

#include <exception>
#include <fstream>
#include <sstream>
#include <thread>

#include "testnetwork.h"

namespace {

// The "drops" column (the last) of the row of table for the socket bound to port; -1 when
// there is none.
long long DropsInTable(const std::string& table, unsigned short port) {
    std::ifstream in(table);
    std::string line;
    std::getline(in, line);  // the column titles
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string slot;
        std::string local;
        fields >> slot >> local;
        const size_t colon = local.find(':');
        if (colon == std::string::npos ||
            std::stoul(local.substr(colon + 1), nullptr, 16) != port) {
            continue;
        }
        std::string field;
        std::string last;
        while (fields >> field) {
            last = field;
        }
        return std::stoll(last);
    }
    return -1;
}

}  // namespace

long long SocketDrops(const std::string& ns, unsigned short port) {
    // /proc/net shows the network namespace of the reading thread, so a thread of its own
    // enters ns.
    long long drops = -1;
    std::exception_ptr failure;
    std::thread reader([&] {
        try {
            EnterNamespace(ns);
            drops = DropsInTable("/proc/thread-self/net/udp", port);
        } catch (...) {
            failure = std::current_exception();
        }
    });
    reader.join();
    if (failure) {
        std::rethrow_exception(failure);
    }
    return drops;
}
