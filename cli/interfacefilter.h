#pragma once

#include <memory>
#include <optional>

#include "zolt/localinterfaces.h"
#include "zolt/transportdecorator.h"

namespace dravikcli {

// The engine's transport, optionally kept to one network interface: its socket then takes
// datagrams from that interface only (SO_BINDTODEVICE), and of the "to all" destinations
// only that LAN's broadcast address is used. The socket stays bound to every address, since
// a socket bound to one unicast address would never see a broadcast.
class InterfaceFilter : public zolt::TransportDecorator {
public:
    explicit InterfaceFilter(std::unique_ptr<zolt::Transport> inner)
        : zolt::TransportDecorator(std::move(inner)) {}

    // Call after the engine's successful Open and before its Run. Throws RuntimeFailure when
    // the system refuses.
    void RestrictTo(const zolt::LocalInterfaces::Broadcast& lan);

    // Datagrams for addresses outside the chosen LAN (the broadcast addresses of the other
    // LANs) are left out, as if sent.
    int Send(const zolt::RawPacket& datagram, zolt::HostId address) override;

private:
    // Set before the run starts, read by the loop's thread only after.
    std::optional<zolt::LocalInterfaces::Broadcast> m_lan;
};

}  // namespace dravikcli
