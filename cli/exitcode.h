#pragma once

namespace dravikcli {

// The program's exit statuses, as --help and the manual page list them.
enum ExitCode : int {
    kExitOk = 0,       // done: listed, delivered, or stopped by a signal
    kExitFailed = 1,   // no such peer, several peers of that nick, or the line not delivered
    kExitUsage = 2,    // an unknown option or a bad value
    kExitRuntime = 3,  // the network cannot be used: port in use, no interface, socket failure
};

}  // namespace dravikcli
