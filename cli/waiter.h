#pragma once

#include <chrono>
#include <functional>

#include "zolt/wakeup.h"

namespace dravikcli {

// Where the command's thread waits: for the engine's observers to report a change (they
// call Notify from the loop's thread), for a deadline, or for SIGINT or SIGTERM. The signals
// are blocked from construction on and read from a signalfd, so no handler runs in signal
// context; build it before any thread starts, so that every thread inherits the mask.
class Waiter {
public:
    enum class Outcome { Done, TimedOut, Interrupted };
    using Deadline = std::chrono::steady_clock::time_point;

    // Throws RuntimeFailure when the signalfd cannot be made.
    Waiter();
    ~Waiter();

    Waiter(const Waiter&) = delete;
    Waiter& operator=(const Waiter&) = delete;

    // From any thread: done() may have become true.
    void Notify() { m_wakeup.Signal(); }
    // Waits until done() holds (asked at once and after every Notify), deadline passes or a
    // signal arrives. Once a signal has arrived every later wait is Interrupted at once.
    Outcome WaitFor(const std::function<bool()>& done, Deadline deadline);
    // The same without a deadline.
    Outcome WaitFor(const std::function<bool()>& done);
    bool Interrupted() const { return m_interrupted; }

private:
    // Blocks until a wake-up or a signal, at most timeoutMs (-1: no limit).
    void Block(int timeoutMs);

    zolt::Wakeup m_wakeup;
    int m_signals;  // the signalfd
    bool m_interrupted;
};

}  // namespace dravikcli
