#pragma once

#include "zolt/defs.h"
#include "zolt/status.h"

namespace zolt {

// Observer of received status payloads, from listed and unlisted senders alike.
// Registered with Client as a non-owning pointer that must outlive its registration;
// called on the loop's thread only. The record is valid only during the call.
class StatusHandler {
public:
    virtual ~StatusHandler() = default;
    virtual void HandleStatus(HostId host, const Status& status) = 0;
};

}  // namespace zolt
