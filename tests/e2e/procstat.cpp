/*
 * Reads a process's CPU time and memory from /proc at one moment. Ticks come from stat, run time
 * per live thread from each thread's schedstat, and three sizes from status. When the process is
 * gone, every read fails quietly, leaving zeros and an empty map. RunNsBetween compares two such
 * samples.
 */
#include "procstat.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace {

// utime + stime: fields 14 and 15 of /proc/<pid>/stat, counted from the pid.
long long ReadTicks(pid_t pid) {
    std::ifstream statFile("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(statFile)), std::istreambuf_iterator<char>());
    // The name in parentheses may itself hold spaces or ')', so its end is the last ')'. The +2
    // skips that ')' and the space after it.
    const size_t close = text.rfind(')');
    long long ticks = 0;
    if (close != std::string::npos) {
        std::istringstream fields(text.substr(close + 2));
        std::string field;
        // Fields after the name start at field 3 (state).
        for (int i = 3; i <= 15 && fields >> field; ++i) {
            if (i == 14 || i == 15) {
                ticks += std::stoll(field);
            }
        }
    }
    return ticks;
}

std::map<std::string, long long> ReadRunNs(pid_t pid) {
    std::map<std::string, long long> runNs;
    std::error_code ignored;
    for (const auto& task :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ignored)) {
        std::ifstream schedstat(task.path() / "schedstat");
        long long ns = 0;
        if (schedstat >> ns) {
            // Each entry is keyed by the thread id, taken from the task directory's name. Its
            // value is the first number in schedstat, the nanoseconds spent on a CPU.
            runNs[task.path().filename().string()] = ns;
        }
    }
    return runNs;
}

}  // namespace

ProcStat ReadProc(pid_t pid) {
    ProcStat stat;
    stat.ticks = ReadTicks(pid);
    stat.runNs = ReadRunNs(pid);
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        // rfind(prefix, 0) == 0 tests for a prefix. stol skips the padding and stops at " kB", so
        // "VmRSS:    1234 kB" gives 1234.
        if (line.rfind("VmRSS:", 0) == 0) {
            stat.rssKb = std::stol(line.substr(6));
        } else if (line.rfind("VmHWM:", 0) == 0) {
            stat.peakRssKb = std::stol(line.substr(6));
        } else if (line.rfind("RssAnon:", 0) == 0) {
            stat.anonKb = std::stol(line.substr(8));
        }
    }
    return stat;
}

long long RunNsBetween(const ProcStat& a, const ProcStat& b) {
    long long total = 0;
    for (const auto& [tid, ns] : b.runNs) {
        const auto before = a.runNs.find(tid);
        if (before != a.runNs.end()) {
            // A thread born after a has no base and is left out, as is one gone by b. For example,
            // a {1:100, 2:50} and b {1:300, 3:40} give 200.
            total += ns - before->second;
        }
    }
    return total;
}
