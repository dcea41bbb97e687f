/*
 * Measures the benchmark process from inside: wall spans as seconds, resident memory from
 * /proc/self/status, user plus system CPU from getrusage, and how long the active wx event loop
 * keeps the process busy. RunUntilCpuIdle pumps that loop and samples CpuSeconds once per spell of
 * at least 100 ms, so it needs a running event loop.
 */
#include "guiloopfigures.h"

#include <sys/resource.h>
#include <wx/evtloop.h>

#include <fstream>
#include <string>

namespace guibench {

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

long VmRssKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // A line such as "VmRSS:   5120 kB" gives 5120: stol skips the blanks after the prefix and
        // stops at the space before the unit.
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    }
    return -1;
}

double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

Clock::duration RunUntilCpuIdle(std::chrono::seconds limit) {
    wxEventLoopBase* loop = wxEventLoopBase::GetActive();
    const auto start = Clock::now();
    auto spell = start;
    double cpuAtSpell = CpuSeconds();
    while (Clock::now() - start < limit) {
        loop->DispatchTimeout(10);
        loop->Yield(true);
        loop->ProcessIdle();
        const auto now = Clock::now();
        if (now - spell < std::chrono::milliseconds(100)) continue;
        // Under 5 ms of CPU over a spell of 100 ms or more is under 5 % of one core; the time
        // returned ends at the start of that quiet spell, not at now.
        if (CpuSeconds() - cpuAtSpell < 0.005) return spell - start;
        spell = now;
        cpuAtSpell = CpuSeconds();
    }
    return Clock::now() - start;
}

}  // namespace guibench
