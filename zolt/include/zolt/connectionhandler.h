#pragma once

#include <ctime>
#include <string>

#include "zolt/disconnectionreason.h"

namespace zolt {

// Observer of the engine's own connection. Registered with Client as a non-owning pointer;
// it must outlive its registration. Calls come from the loop's thread and from whichever
// thread calls Send, SetStatus or Disconnect, so an implementation must accept both.
// References passed in are valid only during the call.
class ConnectionHandler {
public:
    virtual ~ConnectionHandler() = default;
    virtual void HandleConnect(const std::string& name) = 0;
    virtual void HandleDisconnect(DisconnectionReason reason) = 0;
    // The engine broadcast its keep-alive PING at now.
    virtual void HandlePing(time_t now) = 0;
};

}  // namespace zolt
