#pragma once

#include "options.h"
#include "waiter.h"

namespace dravikcli {

// dravik-cli monitor: stays online and prints every datagram sent and received, decoded,
// until SIGINT or SIGTERM; the BYE it sends then is its last line.
class MonitorCommand {
public:
    MonitorCommand(const Options& options, Waiter& waiter) : m_options(options), m_waiter(waiter) {}

    // kExitOk once stopped by a signal. Throws RuntimeFailure.
    int Run();

private:
    const Options& m_options;
    Waiter& m_waiter;
};

}  // namespace dravikcli
