#pragma once

#include "zolt/command.h"
#include "zolt/defs.h"

namespace zolt {

// Observer of received command payloads, from listed and unlisted senders alike, except the
// engine's own commands (capabilities and chat lines, zolt/commandcodes.h).
// Registered with Client as a non-owning pointer that must outlive its registration;
// called on the loop's thread only. The record is valid only during the call.
class CommandHandler {
public:
    virtual ~CommandHandler() = default;
    virtual void HandleCommand(HostId host, const Command& command) = 0;
};

}  // namespace zolt
