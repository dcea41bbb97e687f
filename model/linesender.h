#pragma once

#include <string>
#include <vector>

#include "zolt/chatline.h"
#include "zolt/defs.h"

namespace vemba {

// Where a chat's lines go: the engine in the program (EngineAdapter), a fake in tests.
class LineSender {
public:
    virtual ~LineSender() = default;

    // Sends one line (UTF-8) to host; its parts as the engine sent them, none when no run
    // accepts work.
    virtual std::vector<zolt::SentPart> SendLine(const std::string& body, zolt::HostId host) = 0;
    virtual bool IsConnected() const = 0;
};

}  // namespace vemba
