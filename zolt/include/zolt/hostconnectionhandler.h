#pragma once

#include <ctime>
#include <string>

#include "zolt/defs.h"
#include "zolt/disconnectionreason.h"

namespace zolt {

// Observer of peers appearing, leaving and pinging. Registered with Client as a non-owning
// pointer that must outlive its registration; called on the loop's thread only.
// References passed in are valid only during the call.
class HostConnectionHandler {
public:
    virtual ~HostConnectionHandler() = default;
    virtual void HandleHostConnect(HostId host, const std::string& name) = 0;
    virtual void HandleHostDisconnect(HostId host, DisconnectionReason reason) = 0;
    virtual void HandleHostPing(HostId host, time_t now) = 0;
};

}  // namespace zolt
