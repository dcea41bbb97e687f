#pragma once

#include <cstddef>

#include "zolt/defs.h"

namespace zolt {

// Observer of every whole datagram (header included) received from a peer or about to be
// sent (host 0 for all peers). Registered with Client as a non-owning pointer that must
// outlive its registration. HandleRecvData runs on the loop's thread; HandleSendData on
// whichever thread sends. The bytes are valid only during the call.
class ConnectionDataHandler {
public:
    virtual ~ConnectionDataHandler() = default;
    virtual void HandleRecvData(HostId host, const unsigned char* data, size_t size) = 0;
    virtual void HandleSendData(HostId host, const unsigned char* data, size_t size) = 0;
};

}  // namespace zolt
