/*
 * Shows each outgoing datagram to the data observers, then sends it through the transport either
 * to one host or, for host 0, to every target. Each attempt is counted in the traffic stats. A
 * per-address error map makes connection observers hear of a failure only when an address starts
 * failing or its error code changes.
 */
#include "datagramsender.h"

#include "zolt/datagram.h"

namespace zolt {

DatagramSender::DatagramSender(Transport& transport, const NetworkTargets& targets,
                               TrafficStats& traffic, const Observers& observers)
    : m_transport(transport), m_targets(targets), m_traffic(traffic), m_observers(observers) {}

bool DatagramSender::Send(const RawPacket& datagram, HostId host) {
    if (!CanSend()) {
        return false;
    }
    m_observers.Notify(&ConnectionDataHandler::HandleSendData, host, datagram.Raw(),
                       datagram.Size());
    if (host != 0) {
        return sendToAddress(datagram, host);
    }
    bool any = false;
    for (const HostId target : m_targets.Targets()) {
        // The send comes first, so every target is tried even after one has already succeeded.
        any = sendToAddress(datagram, target) || any;
    }
    return any;
}

bool DatagramSender::sendToAddress(const RawPacket& datagram, HostId address) {
    const int error = m_transport.Send(datagram, address);
    m_traffic.Sent(PacketTypeOf(datagram.Raw()), address, error);
    noteResult(address, error);
    return error == 0;
}

void DatagramSender::noteResult(HostId address, int error) {
    if (error == 0) {
        // A success forgets the address, so its next failure is reported again.
        if (!m_errors.empty()) {
            m_errors.erase(address);
        }
        return;
    }
    const auto known = m_errors.find(address);
    // The same cause is reported once: errors 5, 5, 5 notify once, while 5 then 7 notify twice.
    if (known != m_errors.end() && known->second == error) {
        return;
    }
    // Clearing everything bounds the map; cleared addresses that still fail are reported again.
    if (m_errors.size() >= kMaxSendErrors) {
        m_errors.clear();
    }
    m_errors[address] = error;
    m_observers.Notify(&ConnectionHandler::HandleSendError, address, error);
}

}  // namespace zolt
