// The facade: every operation goes to the engine behind it (engine.h), which wires the parts.
#include "zolt/client.h"

#include <utility>

#include "engine.h"
#include "zolt/socket.h"
#include "zolt/transportdecorator.h"
#include "zolt/udptransport.h"

namespace zolt {

// Routes every send through Client::transmit, so that a subclass overriding it still sees
// each datagram.
class Client::TransmitHook : public TransportDecorator {
public:
    // The hook keeps a reference to the client, so it must not outlive it; the engine owning the
    // hook is itself owned by the client.
    TransmitHook(Client& client, std::unique_ptr<Transport> inner)
        : TransportDecorator(std::move(inner)), m_client(client) {}

    // Every datagram the engine sends lands in the client's virtual transmit. The default transmit
    // calls SendOnward, so a subclass that never calls it keeps the datagram from leaving.
    int Send(const RawPacket& datagram, HostId address) override {
        return m_client.transmit(datagram, address);
    }
    // Goes straight to the wrapped transport. Calling Send from transmit instead would come back
    // into transmit without end.
    int SendOnward(const RawPacket& datagram, HostId address) {
        return Inner().Send(datagram, address);
    }

private:
    Client& m_client;
};

// An empty name, the default Status and the real UDP transport.
Client::Client(unsigned short port) : Client(std::string(), Status(), port) {}

Client::Client(const std::string& name, const Status& status, unsigned short port)
    : Client(name, status, port, std::make_unique<UdpTransport>()) {}

// The hook is created first as a raw pointer, then handed to the engine, which owns it from then
// on. This only works because m_hook is declared before m_engine and so is initialised first.
// m_hook stays a non-owning pointer, valid as long as the engine lives.
Client::Client(const std::string& name, const Status& status, unsigned short port,
               std::unique_ptr<Transport> transport)
    : m_hook(new TransmitHook(*this, std::move(transport))),
      m_engine(std::make_unique<Engine>(name, status, port, std::unique_ptr<Transport>(m_hook))) {
    // Fail early, at construction, on a system that cannot give us a UDP socket at all.
    SockUDP probe(0);
}

// Defaulted here, where Engine is a complete type, because destroying the unique_ptr needs the
// full definition.
Client::~Client() = default;

// The base behaviour for overriders to call: hands the datagram to the wrapped transport. It
// returns 0 or the system's error number, as Transport::Send does.
int Client::transmit(const RawPacket& datagram, HostId address) {
    return m_hook->SendOnward(datagram, address);
}

unsigned short Client::GetPort() const {
    return m_engine->GetPort();
}
void Client::SetPort(unsigned short port) {
    m_engine->SetPort(port);
}
std::string Client::GetName() const {
    return m_engine->GetName();
}
void Client::SetName(const std::string& name) {
    m_engine->SetName(name);
}
Status Client::GetStatus() const {
    return m_engine->GetStatus();
}
void Client::SetStatus(const Status& status) {
    m_engine->SetStatus(status);
}

void Client::SetOtherNetworks(const std::vector<HostId>& addresses) {
    m_engine->SetOtherNetworks(addresses);
}

std::vector<HostId> Client::GetOtherNetworks() const {
    return m_engine->GetOtherNetworks();
}
bool Client::IsConnected() const {
    return m_engine->IsConnected();
}
HostId Client::GetHost() const {
    return m_engine->GetHost();
}
int Client::GetReceiveBufferSize() const {
    return m_engine->GetReceiveBufferSize();
}
void Client::SetClock(const Clock& clock) {
    m_engine->SetClock(clock);
}
// The engine decides the outcome; a false result leaves the reason to GetOpenError.
bool Client::Open() {
    return m_engine->Open();
}
int Client::GetOpenError() const {
    return m_engine->GetOpenError();
}
void Client::Run() {
    m_engine->Run();
}
bool Client::Connect() {
    return m_engine->Connect();
}
void Client::Disconnect() {
    m_engine->Disconnect();
}

// The packet is framed and sent by the engine, and the datagram reaches the transport through
// transmit.
bool Client::Send(const Packet& packet, HostId host) {
    return m_engine->Send(packet, host);
}

bool Client::Send(int type, const unsigned char* data, size_t size, HostId host) {
    return m_engine->Send(type, data, size, host);
}

std::vector<SentPart> Client::SendLine(const std::string& body, HostId host) {
    return m_engine->SendLine(body, host);
}

// The wait is passed through to the engine as it stands.
Diagnostics Client::GetDiagnostics(std::chrono::milliseconds wait) {
    return m_engine->GetDiagnostics(wait);
}

// Handlers are passed as raw pointers; the client never owns them.
void Client::RegisterConnectionHandler(ConnectionHandler* handler) {
    m_engine->RegisterConnectionHandler(handler);
}

void Client::RemoveConnectionHandler(ConnectionHandler* handler) {
    m_engine->RemoveConnectionHandler(handler);
}

void Client::RegisterHostConnectionHandler(HostConnectionHandler* handler) {
    m_engine->RegisterHostConnectionHandler(handler);
}

void Client::RemoveHostConnectionHandler(HostConnectionHandler* handler) {
    m_engine->RemoveHostConnectionHandler(handler);
}

void Client::RegisterConnectionDataHandler(ConnectionDataHandler* handler) {
    m_engine->RegisterConnectionDataHandler(handler);
}

void Client::RemoveConnectionDataHandler(ConnectionDataHandler* handler) {
    m_engine->RemoveConnectionDataHandler(handler);
}

void Client::RegisterStatusHandler(StatusHandler* handler) {
    m_engine->RegisterStatusHandler(handler);
}

void Client::RemoveStatusHandler(StatusHandler* handler) {
    m_engine->RemoveStatusHandler(handler);
}

void Client::RegisterMessageHandler(MessageHandler* handler) {
    m_engine->RegisterMessageHandler(handler);
}

void Client::RemoveMessageHandler(MessageHandler* handler) {
    m_engine->RemoveMessageHandler(handler);
}

void Client::RegisterCommandHandler(CommandHandler* handler) {
    m_engine->RegisterCommandHandler(handler);
}

void Client::RemoveCommandHandler(CommandHandler* handler) {
    m_engine->RemoveCommandHandler(handler);
}

void Client::RegisterDeliveryHandler(DeliveryHandler* handler) {
    m_engine->RegisterDeliveryHandler(handler);
}

void Client::RemoveDeliveryHandler(DeliveryHandler* handler) {
    m_engine->RemoveDeliveryHandler(handler);
}

}  // namespace zolt
