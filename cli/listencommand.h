#pragma once

#include "options.h"
#include "waiter.h"

namespace dravikcli {

// dravik-cli listen: stays online with the given status and prints every incoming line and
// presence change until SIGINT or SIGTERM; then says BYE.
class ListenCommand {
public:
    ListenCommand(const Options& options, Waiter& waiter) : m_options(options), m_waiter(waiter) {}

    // kExitOk once stopped by a signal. Throws RuntimeFailure.
    int Run();

private:
    const Options& m_options;
    Waiter& m_waiter;
};

}  // namespace dravikcli
