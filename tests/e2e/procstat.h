#pragma once

#include <sys/types.h>

#include <map>
#include <string>

// What /proc tells of a process at one moment: CPU time and memory.
struct ProcStat {
    long long ticks = 0;                     // utime + stime of all threads, ended ones too
    std::map<std::string, long long> runNs;  // time on a CPU per live thread (schedstat)
    long rssKb = 0;                          // VmRSS
    long peakRssKb = 0;                      // VmHWM: the largest VmRSS so far
    // RssAnon: the part of VmRSS that is the process's own memory. The rest, mapped files,
    // is shared with the page cache and shrinks when the machine needs room.
    long anonKb = 0;
};

// Zeros when the process is gone.
ProcStat ReadProc(pid_t pid);

// Run time between two samples, counted over the threads alive in both.
long long RunNsBetween(const ProcStat& a, const ProcStat& b);
