/*
 * EngineAdapter forwards each interface call unchanged to the one ZoltClient it holds.
 * ServicesWith gives the windows this same object under every interface they use.
 */
#include "engineadapter.h"

#include "zolt/udpdrops.h"

namespace vemba {

Services EngineAdapter::ServicesWith(wxConfigBase& settings, ChatHistory& history) {
    // The same object is passed five times, once for each interface role in Services, followed by
    // settings and history.
    return Services{*this, *this, *this, *this, *this, settings, history};
}

bool EngineAdapter::IsConnected() const {
    return m_engine.IsConnected();
}

void EngineAdapter::Connect() {
    m_engine.Connect();
}

void EngineAdapter::Disconnect() {
    m_engine.Disconnect();
}

std::string EngineAdapter::GetName() const {
    return m_engine.GetName();
}

void EngineAdapter::SetName(const std::string& name) {
    m_engine.SetName(name);
}

zolt::Status EngineAdapter::GetStatus() const {
    return m_engine.GetStatus();
}

void EngineAdapter::SetStatus(const zolt::Status& status) {
    m_engine.SetStatus(status);
}

void EngineAdapter::SetOtherNetworks(const std::vector<zolt::HostId>& addresses) {
    m_engine.SetOtherNetworks(addresses);
}

void EngineAdapter::SetEvtHandler(wxEvtHandler* handler) {
    m_engine.SetEvtHandler(handler);
}

PendingEvents::Batch EngineAdapter::DeliverPending(wxEvtHandler& handler) {
    return m_engine.DeliverPending(handler);
}

std::vector<zolt::SentPart> EngineAdapter::SendLine(const std::string& body, zolt::HostId host) {
    return m_engine.SendLine(body, host);
}

void EngineAdapter::SetDatagramsWanted(bool wanted) {
    m_engine.SetDatagramsWanted(wanted);
}

zolt::HostId EngineAdapter::OwnHost() const {
    return m_engine.GetHost();
}

uint16_t EngineAdapter::Port() const {
    // GetPort's value is narrowed to uint16_t by the cast.
    return static_cast<uint16_t>(m_engine.GetPort());
}

NetworkProbe::Reading EngineAdapter::Read(std::chrono::milliseconds wait) {
    Reading reading{m_engine.GetDiagnostics(wait), std::nullopt};
    // Drop counts are read only when the snapshot names a socket inode. Otherwise drops stays
    // std::nullopt, and the snapshot, taken with the given wait, is returned alone.
    if (reading.snapshot.SocketInode != 0) {
        reading.drops = zolt::ReadUdpDrops(reading.snapshot.SocketInode, 0);
    }
    return reading;
}

}  // namespace vemba
