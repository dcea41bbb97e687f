#pragma once

namespace zolt {

enum DisconnectionReason {
    HostQuit = 0,   // a BYE, or the local user disconnecting
    Timeout = 1,    // a peer stayed silent too long
    SockError = 2,  // a socket call failed
};

}  // namespace zolt
