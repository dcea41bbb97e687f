#pragma once

#include "zolt/defs.h"
#include "zolt/message.h"

namespace zolt {

// Observer of received chat lines, from listed and unlisted senders alike: MESSAGE payloads,
// and the parts carried by chat-line COMMANDs (each part once, however often it arrives).
// Registered with Client as a non-owning pointer that must outlive its registration;
// called on the loop's thread only. The record is valid only during the call.
class MessageHandler {
public:
    virtual ~MessageHandler() = default;
    virtual void HandleMessage(HostId host, const Message& message) = 0;
};

}  // namespace zolt
