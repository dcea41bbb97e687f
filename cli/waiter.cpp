/*
 * Blocks the command thread on two file descriptors, the engine's wake-up and a signalfd for
 * SIGINT and SIGTERM, asking the caller's predicate again after each wake. A signal read from the
 * signalfd sets an interrupted flag that is never cleared.
 */
#include "waiter.h"

#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "runtimefailure.h"

namespace dravikcli {
namespace {

sigset_t StopSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    return set;
}

}  // namespace

Waiter::Waiter() : m_signals(-1), m_interrupted(false) {
    const sigset_t set = StopSignals();
    // Blocking the signals for this thread is what routes them to the signalfd instead of letting
    // their default action end the process.
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    m_signals = signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
    if (m_signals < 0) {
        throw RuntimeFailure(std::string("cannot watch for signals: ") + std::strerror(errno));
    }
}

Waiter::~Waiter() {
    close(m_signals);
}

Waiter::Outcome Waiter::WaitFor(const std::function<bool()>& done, Deadline deadline) {
    for (;;) {
        if (m_interrupted) {
            return Outcome::Interrupted;
        }
        // Cleared before asking, so that a change reported while asking still wakes us.
        m_wakeup.Clear();
        if (done()) {
            return Outcome::Done;
        }
        const auto left = deadline - std::chrono::steady_clock::now();
        if (left <= Deadline::duration::zero()) {
            return Outcome::TimedOut;
        }
        // Rounded up, so a wait never ends just short of the deadline: 1.2 ms left polls for 2 ms.
        // A Deadline::max() wait is clamped to INT_MAX ms.
        const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
        Block(static_cast<int>(std::min<decltype(ms)>(ms, INT_MAX)));
    }
}

Waiter::Outcome Waiter::WaitFor(const std::function<bool()>& done) {
    return WaitFor(done, Deadline::max());
}

void Waiter::Block(int timeoutMs) {
    pollfd fds[2] = {{m_wakeup.fd(), POLLIN, 0}, {m_signals, POLLIN, 0}};
    if (poll(fds, 2, timeoutMs) <= 0) {
        return;  // timed out, or EINTR (a stopped and continued process): look again
    }
    if (fds[1].revents & POLLIN) {
        signalfd_siginfo info;
        // The signalfd is non-blocking, so the loop drains every queued signal and stops when read
        // fails.
        while (read(m_signals, &info, sizeof info) == sizeof info) {
            m_interrupted = true;
        }
    }
}

}  // namespace dravikcli
