#pragma once

#include <string>
#include <vector>

#include "zolt/defs.h"
#include "zolt/status.h"

namespace vemba {

// This program as a peer, as the main window and the settings command change it: its
// connection, the nick and status it announces, and the networks beyond the LANs it announces
// to. Texts are the engine's (UTF-8); the engine's loop does the work on its own thread.
class OwnPeer {
public:
    virtual ~OwnPeer() = default;

    virtual bool IsConnected() const = 0;
    // Opens the network and starts the engine unless it runs; errors go to the error log.
    virtual void Connect() = 0;
    virtual void Disconnect() = 0;
    // Empty before the program started with a nick.
    virtual std::string GetName() const = 0;
    virtual void SetName(const std::string& name) = 0;
    virtual zolt::Status GetStatus() const = 0;
    virtual void SetStatus(const zolt::Status& status) = 0;
    virtual void SetOtherNetworks(const std::vector<zolt::HostId>& addresses) = 0;
};

}  // namespace vemba
