#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "options.h"
#include "peer.h"
#include "waiter.h"

namespace dravikcli {

// dravik-cli list: announces itself, collects the peers that answer for a while (or until
// --count of them are listed), prints them and says BYE.
class PeerListCommand {
public:
    PeerListCommand(const Options& options, Waiter& waiter)
        : m_options(options), m_waiter(waiter) {}

    // Throws RuntimeFailure.
    int Run();

    // One peer a line, columns aligned: nick, address, status, description.
    static std::string FormatText(const std::vector<Peer>& peers);
    // One JSON array of objects with nick, address, status and description.
    static std::string FormatJson(const std::vector<Peer>& peers);

private:
    const Options& m_options;
    Waiter& m_waiter;
};

}  // namespace dravikcli
