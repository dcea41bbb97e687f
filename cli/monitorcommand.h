#pragma once

#include "options.h"
#include "waiter.h"
#include "zolt/defs.h"

namespace dravikcli {

// dravik-cli monitor: stays online and prints every datagram sent and received, decoded,
// until SIGINT or SIGTERM; the BYE it sends then is its last line. With --pcap it also
// writes them to a capture file.
class MonitorCommand {
public:
    MonitorCommand(const Options& options, Waiter& waiter) : m_options(options), m_waiter(waiter) {}

    // kExitOk once stopped by a signal; kExitRuntime when the capture file could not be
    // written in full. Throws RuntimeFailure.
    int Run();

private:
    // This host's address on the LAN the engine uses, when that is plain before the engine
    // hears its own announcement: the only LAN, or the one --interface names; else 0.
    zolt::HostId LanAddress() const;

    const Options& m_options;
    Waiter& m_waiter;
};

}  // namespace dravikcli
