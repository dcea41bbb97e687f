#pragma once

#include <ctime>
#include <string>

#include "zolt/defs.h"
#include "zolt/disconnectionreason.h"

namespace zolt {

// Observer of the engine's own connection. Registered with Client as a non-owning pointer;
// it must outlive its registration. During a run every call comes from the loop's thread;
// a Disconnect with no run open reports on the caller's thread. References passed in are
// valid only during the call.
class ConnectionHandler {
public:
    virtual ~ConnectionHandler() = default;
    virtual void HandleConnect(const std::string& name) = 0;
    // The last notification of a run: SockError when the socket broke, HostQuit otherwise.
    virtual void HandleDisconnect(DisconnectionReason reason) = 0;
    // The engine broadcast its keep-alive PING at now.
    virtual void HandlePing(time_t now) = 0;
    // Sending to address failed with the system error number error. Reported once per
    // address and cause while it lasts; the engine carries on and nothing is disconnected.
    virtual void HandleSendError(HostId address, int error) = 0;
};

}  // namespace zolt
