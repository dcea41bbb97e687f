/*
 * Computes the addresses the simulated crowd sends from. It also installs the routes that make the
 * whole range local to the crowd's namespace and reachable from one other namespace.
 */
#include "crowdrange.h"

#include <chrono>
#include <stdexcept>

#include "childprocess.h"

namespace {

const zolt::HostId kCrowdRange = (10u << 24) | (99u << 16) | (252u << 8);
const int kCrowdPrefixLength = 22;
// 1 << (32 - 22) gives 1024 addresses, so the range ends just before 10.100.0.0.
const zolt::HostId kCrowdRangeEnd = kCrowdRange + (1u << (32 - kCrowdPrefixLength));

// Runs the ip tool with arguments; throws when it fails.
void RunIp(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv = {"ip"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    if (ChildProcess::Run(argv, std::chrono::seconds(10)).status != 0) {
        std::string command;
        for (const std::string& argument : argv) {
            command += (command.empty() ? "" : " ") + argument;
        }
        throw std::runtime_error(command + " failed");
    }
}

}  // namespace

std::vector<zolt::HostId> CrowdAddresses(int count) {
    std::vector<zolt::HostId> members;
    for (zolt::HostId address = kCrowdRange;
         address < kCrowdRangeEnd && members.size() < static_cast<size_t>(count); ++address) {
        const unsigned last = address & 0xff;
        if (last != 0 && last != 0xff) {
            members.push_back(address);
        }
    }
    if (members.size() != static_cast<size_t>(count)) {
        throw std::runtime_error("the crowd's range is too small");
    }
    return members;
}

void RouteCrowd(const std::string& crowdNs, zolt::HostId gateway, const std::string& fromNs) {
    const std::string range =
        zolt::HostIdToString(kCrowdRange) + "/" + std::to_string(kCrowdPrefixLength);
    // A local route for the range makes the kernel accept every address in it as the namespace's
    // own, without adding each address one by one.
    RunIp({"-n", crowdNs, "route", "add", "local", range, "dev", "lo"});
    RunIp({"-n", fromNs, "route", "add", range, "via", zolt::HostIdToString(gateway)});
}
