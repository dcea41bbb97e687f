#pragma once

#include <optional>
#include <string>

#include "zolt/client.h"
#include "zolt/localinterfaces.h"

namespace dravikcli {

// The engine, optionally kept to one network interface: its socket then takes datagrams
// from that interface only (SO_BINDTODEVICE), and of the "to all" destinations only that
// LAN's broadcast address is used. The socket stays bound to every address, since a socket
// bound to one unicast address would never see a broadcast.
class EngineClient : public zolt::Client {
public:
    EngineClient(const std::string& name, const zolt::Status& status, unsigned short port)
        : zolt::Client(name, status, port) {}

    // Call after a successful Open and before Run. Throws RuntimeFailure when the system
    // refuses.
    void RestrictTo(const zolt::LocalInterfaces::Broadcast& lan);

protected:
    // Datagrams for addresses outside the chosen LAN (the broadcast addresses of the other
    // LANs) are left out, as if sent.
    int transmit(const zolt::RawPacket& datagram, zolt::HostId address) override;

private:
    // Set before the run starts, read by the loop's thread only after.
    std::optional<zolt::LocalInterfaces::Broadcast> m_lan;
};

}  // namespace dravikcli
