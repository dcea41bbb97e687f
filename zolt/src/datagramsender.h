#pragma once

#include <map>

#include "networktargets.h"
#include "observers.h"
#include "trafficstats.h"
#include "zolt/defs.h"
#include "zolt/rawpacket.h"
#include "zolt/transport.h"

namespace zolt {

// The one way a datagram leaves the engine: shown to the data observers, sent to one peer
// or fanned out to every "to all" target, counted, and a failing destination reported to
// the connection observers once per cause while it lasts rather than at every datagram.
class DatagramSender {
public:
    // Addresses with a send error being reported, at most.
    static const size_t kMaxSendErrors = 1024;

    DatagramSender(Transport& transport, const NetworkTargets& targets, TrafficStats& traffic,
                   const Observers& observers);

    bool CanSend() const { return m_transport.IsOpen(); }
    // True when the datagram left, for host 0 to at least one target.
    bool Send(const RawPacket& datagram, HostId host);

private:
    bool sendToAddress(const RawPacket& datagram, HostId address);
    void noteResult(HostId address, int error);

    Transport& m_transport;
    const NetworkTargets& m_targets;
    TrafficStats& m_traffic;
    const Observers& m_observers;
    std::map<HostId, int> m_errors;  // address → the error being reported
};

}  // namespace zolt
