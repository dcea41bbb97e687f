#pragma once

#include <cstdint>

#include "zolt/defs.h"

namespace vemba {

// The engine's datagrams as the protocol monitor takes them: made into events only while a
// monitor asks for them. Also the own address and port, which a saved capture names.
class DatagramTap {
public:
    virtual ~DatagramTap() = default;

    virtual void SetDatagramsWanted(bool wanted) = 0;
    // 0.0.0.0 until the own announcement has come back.
    virtual zolt::HostId OwnHost() const = 0;
    // The port the engine is bound to, which is every peer's too.
    virtual uint16_t Port() const = 0;
};

}  // namespace vemba
