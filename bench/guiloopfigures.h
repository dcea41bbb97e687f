#pragma once

#include <chrono>

// What the GUI benchmarks measure of their own process and event loop.
namespace guibench {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d);
// Resident memory of this process, KiB; -1 when it cannot be read.
long VmRssKiB();
// CPU this process has used, user and system, in seconds.
double CpuSeconds();
// Runs the event loop until the process has used less than 5 % of a core over 100 ms: the
// GUI has done its work, the toolkit's text layout included. Returns the time until the
// start of that quiet spell (at most limit).
Clock::duration RunUntilCpuIdle(std::chrono::seconds limit = std::chrono::seconds(300));

}  // namespace guibench
