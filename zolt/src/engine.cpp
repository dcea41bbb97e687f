// A null observer is a programming error that must stop the program in every build type,
// and so is a loop step taken on another thread than the loop's.
#undef NDEBUG
#include "engine.h"

#include <poll.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <climits>
#include <cstring>

#include "zolt/commandcodes.h"
#include "zolt/datagram.h"
#include "zolt/initrecord.h"
#include "zolt/message.h"
#include "zolt/mutexlock.h"
#include "zolt/sockexception.h"

// Passing the condition through one more macro expands NULL before assert() quotes it, so a
// null observer is reported as "handler != __null" together with the function's name.
#define ZOLT_ASSERT(condition) assert(condition)

namespace zolt {
namespace {

// Datagrams taken from the transport per wake-up before the loop looks at its wake-up again.
const int kMaxBatch = 64;
// Senders whose traffic is counted for the diagnostics, at most.
const size_t kMaxCountedSenders = 8192;

int clampedMilliseconds(std::chrono::nanoseconds left) {
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    return static_cast<int>(std::clamp<decltype(ms)>(ms, 0, INT_MAX));
}

}  // namespace

Engine::Engine(const std::string& name, const Status& status, unsigned short port,
               std::unique_ptr<Transport> transport)
    : m_transport(std::move(transport)),
      m_port(port),
      m_boundPort(port),
      m_host(0),
      m_receiveBuffer(0),
      m_openError(0),
      m_socketInode(0),
      m_clock(&m_systemClock),
      m_name(name),
      m_status(status),
      m_otherNetworksVersion(0),
      m_lastPing(0),
      m_batchSecond(0),
      m_announced(false),
      m_targetsVersion(0),
      m_traffic(kMaxCountedSenders),
      m_sender(*m_transport, m_targets, m_traffic, m_observers),
      m_peers(Client::MaxListedPeers, Client::MaxUnannounced),
      m_delivery(m_peers, m_sender, m_observers, Client::MaxOutstanding, Client::SeenPerHost,
                 Client::SeenHosts),
      m_received(kMaxBatch, kMaxDatagramSize) {}

Engine::~Engine() = default;

std::string Engine::GetName() const {
    MutexLock lock(&m_ownLock);
    return m_name;
}

void Engine::SetName(const std::string& name) {
    {
        MutexLock lock(&m_ownLock);
        if (m_name == name) return;
        m_name = name;
    }
    // Peers that know the old nick learn the new one from an INIT to all that asks for no
    // answer: they know us already. Without a run the mailbox refuses it, and the next
    // run's announcement carries the nick.
    auto datagram = ownInit(0);
    datagram->Raw()[kFlagsOffset] &= ~FLAG_ALL;
    sendOrPost(std::move(datagram));
}

Status Engine::GetStatus() const {
    MutexLock lock(&m_ownLock);
    return m_status;
}

void Engine::SetStatus(const Status& status) {
    {
        MutexLock lock(&m_ownLock);
        m_status = status;
    }
    // Framed now, so that statuses set one after another leave in that order.
    sendOrPost(FramePacket(status, 0));
}

void Engine::sendOrPost(std::unique_ptr<RawPacket> datagram) {
    if (m_loop.IsCurrent()) {
        m_loop.AssertHeld();
        sendDatagram(*datagram, 0);
        return;
    }
    m_mailbox.Post(LoopMailbox::Request{std::move(datagram), 0, {}, nullptr});
}

void Engine::SetOtherNetworks(const std::vector<HostId>& addresses) {
    {
        MutexLock lock(&m_ownLock);
        m_otherNetworks = addresses;
    }
    ++m_otherNetworksVersion;
    m_mailbox.Wake();
}

std::vector<HostId> Engine::GetOtherNetworks() const {
    MutexLock lock(&m_ownLock);
    return m_otherNetworks;
}

bool Engine::Open() {
    if (GetName().empty() || !m_mailbox.Open()) {
        return false;
    }
    // Open with the mailbox: from the moment the engine counts as connected, a snapshot
    // asked for is answered by the run, not reported as Idle.
    m_diagnosticsDesk.Open();
    if (!setUpTransport()) {
        refuseDiagnostics();
        refuseWaiting(m_mailbox.BeginClose());
        m_mailbox.Close();
        return false;
    }
    return true;
}

bool Engine::setUpTransport() {
    m_boundPort = m_port;
    m_openError = m_transport->Open(m_boundPort);
    if (m_openError != 0) {
        return false;
    }
    m_receiveBuffer = m_transport->ReceiveBufferSize();
    m_socketInode = m_transport->Inode();
    return true;
}

void Engine::closeTransport() {
    m_socketInode = 0;
    m_transport->Close();
}

void Engine::Run() {
    if (!m_transport->IsOpen()) {
        return;  // no successful Open before
    }
    m_loop.Enter();
    m_announced = false;
    m_lastPing = now();
    m_peers.StartRun();
    m_traffic.Start(m_lastPing);
    m_targets.OpenWatch();
    m_targetsVersion = m_otherNetworksVersion;
    refreshInterfaces();
    // A stop asked for before the first announcement ends the run without one, and so
    // without a BYE.
    if (!m_mailbox.IsStopRequested()) {
        announce(0);
        m_announced = true;
    }
    loop();
}

bool Engine::Connect() {
    if (!Open()) {
        return false;
    }
    Run();
    return true;
}

void Engine::Disconnect() {
    if (m_mailbox.RequestStop() == LoopMailbox::NotRunning) {
        m_observers.Notify(&ConnectionHandler::HandleDisconnect, HostQuit);
    }
}

bool Engine::Send(const Packet& packet, HostId host) {
    return submit(FramePacket(packet, host), host);
}

bool Engine::Send(int type, const unsigned char* data, size_t size, HostId host) {
    return submit(FrameRaw(type, data, size, host), host);
}

bool Engine::submit(std::unique_ptr<RawPacket> datagram, HostId host) {
    if (m_loop.IsCurrent()) {
        m_loop.AssertHeld();
        return sendDatagram(*datagram, host);
    }
    LoopMailbox::Request request{std::move(datagram), host, {}, nullptr};
    auto result = request.Result.get_future();
    if (!m_mailbox.Post(std::move(request))) {
        return false;
    }
    return result.get();
}

std::vector<SentPart> Engine::SendLine(const std::string& body, HostId host) {
    if (m_loop.IsCurrent()) {
        m_loop.AssertHeld();
        return sendLine(body, host);
    }
    auto job = std::make_unique<LoopMailbox::LineJob>();
    job->Body = body;
    auto parts = job->Parts.get_future();
    if (!m_mailbox.Post(LoopMailbox::Request{nullptr, host, {}, std::move(job)})) {
        return {};
    }
    return parts.get();
}

void Engine::RegisterConnectionHandler(ConnectionHandler* handler) {
    ZOLT_ASSERT(handler != NULL);
    m_observers.Add(handler);
}

void Engine::RemoveConnectionHandler(ConnectionHandler* handler) {
    m_observers.Remove(handler);
}

void Engine::RegisterHostConnectionHandler(HostConnectionHandler* handler) {
    ZOLT_ASSERT(handler != NULL);
    m_observers.Add(handler);
}

void Engine::RemoveHostConnectionHandler(HostConnectionHandler* handler) {
    m_observers.Remove(handler);
}

void Engine::RegisterConnectionDataHandler(ConnectionDataHandler* handler) {
    ZOLT_ASSERT(handler != NULL);
    m_observers.Add(handler);
}

void Engine::RemoveConnectionDataHandler(ConnectionDataHandler* handler) {
    m_observers.Remove(handler);
}

void Engine::RegisterStatusHandler(StatusHandler* handler) {
    ZOLT_ASSERT(handler != NULL);
    m_observers.Add(handler);
}

void Engine::RemoveStatusHandler(StatusHandler* handler) {
    m_observers.Remove(handler);
}

void Engine::RegisterMessageHandler(MessageHandler* handler) {
    ZOLT_ASSERT(handler != NULL);
    m_observers.Add(handler);
}

void Engine::RemoveMessageHandler(MessageHandler* handler) {
    m_observers.Remove(handler);
}

void Engine::RegisterCommandHandler(CommandHandler* handler) {
    ZOLT_ASSERT(handler != NULL);
    m_observers.Add(handler);
}

void Engine::RemoveCommandHandler(CommandHandler* handler) {
    m_observers.Remove(handler);
}

void Engine::RegisterDeliveryHandler(DeliveryHandler* handler) {
    ZOLT_ASSERT(handler != NULL);
    m_observers.Add(handler);
}

void Engine::RemoveDeliveryHandler(DeliveryHandler* handler) {
    m_observers.Remove(handler);
}

time_t Engine::now() const {
    return std::chrono::system_clock::to_time_t(m_clock->Now());
}

std::unique_ptr<RawPacket> Engine::ownInit(HostId framedFor) const {
    unsigned char payload[kInitPayloadSize] = {};
    const std::string name = GetName();
    std::memcpy(payload, name.data(), std::min(name.size(), kInitNameSize));
    return FrameRaw(PACKET_INIT, payload, sizeof payload, framedFor);
}

void Engine::announce(HostId target) {
    // Framed as to all; sent to every LAN (target 0) or to one that has just appeared.
    sendDatagram(*ownInit(0), target);
    sendDatagram(*FramePacket(GetStatus(), 0), target);
}

void Engine::loop() {
    try {
        while (!m_mailbox.IsStopRequested()) {
            const bool readable = waitForActivity(millisecondsUntilNextStep());
            serviceMailbox();
            if (readable) {
                receiveBatch();
            }
            processPing();
            processRetries();
        }
    } catch (const SockException&) {
        // The transport is unusable: leave the engine idle so that it can connect again.
        finishRun(SockError);
        return;
    }
    finishRun(HostQuit);
}

void Engine::finishRun(DisconnectionReason reason) {
    std::deque<LoopMailbox::Request> left = m_mailbox.BeginClose();
    if (reason == HostQuit && m_announced) {
        // Handed in before the stop request: they leave before the BYE.
        sendWaiting(std::move(left));
        sendDatagram(*FrameRaw(PACKET_BYE, nullptr, 0, 0), 0);
    } else {
        // A run stopped before it announced itself says nothing at all: its senders learn
        // that nothing left.
        refuseWaiting(std::move(left));
    }
    m_targets.CloseWatch();
    closeTransport();
    m_peers.ClearAnswers();
    // No receipt can come any more; the window hears it before the run's end.
    m_delivery.DropAll();
    m_loop.Leave();
    refuseDiagnostics();
    m_observers.Notify(&ConnectionHandler::HandleDisconnect, reason);
    // Only now can a Disconnect find no run and report on its own.
    m_mailbox.Close();
}

void Engine::serviceMailbox() {
    if (m_otherNetworksVersion != m_targetsVersion) {
        m_targetsVersion = m_otherNetworksVersion;
        refreshInterfaces();
    }
    if (m_mailbox.HasWork()) {
        sendWaiting(m_mailbox.TakeAll());
    }
    if (m_diagnosticsDesk.HasWaiting()) {
        answerDiagnostics();
    }
}

void Engine::sendWaiting(std::deque<LoopMailbox::Request> requests) {
    for (auto& request : requests) {
        if (request.Line) {
            request.Line->Parts.set_value(sendLine(request.Line->Body, request.Host));
        } else {
            request.Result.set_value(sendDatagram(*request.Datagram, request.Host));
        }
    }
}

void Engine::refuseWaiting(std::deque<LoopMailbox::Request> requests) {
    for (auto& request : requests) {
        if (request.Line) {
            request.Line->Parts.set_value({});
        } else {
            request.Result.set_value(false);
        }
    }
}

bool Engine::waitForActivity(int timeoutMs) {
    pollfd fds[3] = {{m_transport->Descriptor(), POLLIN, 0},
                     {m_mailbox.fd(), POLLIN, 0},
                     {m_targets.WatchDescriptor(), POLLIN, 0}};
    const int ready = poll(fds, 3, timeoutMs);
    if (ready < 0) {
        if (errno == EINTR) {
            return false;
        }
        throw SockException("Engine::Wait", errno);
    }
    if (fds[1].revents & POLLIN) {
        m_mailbox.ClearWakeups();
    }
    if ((fds[2].revents & POLLIN) && m_targets.TakeChanges()) {
        refreshInterfaces();
    }
    return (fds[0].revents & (POLLIN | POLLERR)) != 0;
}

void Engine::receiveBatch() {
    const int got = m_transport->Receive(m_received);
    // One reading of the clock for the whole batch: whole seconds are all it is used for.
    m_batchSecond = now();
    for (int i = 0; i < got && !m_mailbox.IsStopRequested(); ++i) {
        // A datagram longer than the buffer arrives cut short; its tail is lost, so drop it.
        if (m_received.Size(i) > 0 && !m_received.Truncated(i)) {
            handleRecvData(m_received.From(i), m_received.Data(i), m_received.Size(i));
        } else {
            m_traffic.ReceivedInvalid();
        }
        serviceMailbox();
    }
    m_batchSecond = 0;
}

time_t Engine::currentSecond() const {
    return m_batchSecond != 0 ? m_batchSecond : now();
}

int Engine::millisecondsUntilNextStep() const {
    time_t step = m_lastPing + PingTime + 1;
    if (m_peers.NextDue() != 0) {
        step = std::min(step, m_peers.NextDue());
    }
    TimePoint due = std::chrono::system_clock::from_time_t(step);
    if (const auto answer = m_peers.NextAnswerDue()) {
        due = std::min(due, *answer);
    }
    int ms = clampedMilliseconds(due - m_clock->Now());
    if (const auto retry = m_delivery.NextRetry()) {
        ms = std::min(ms, clampedMilliseconds(*retry - m_clock->Steady()));
    }
    return ms;
}

void Engine::processPing() {
    const time_t current = now();
    if (m_lastPing + PingTime < current) {
        sendDatagram(*FrameRaw(PACKET_PING, nullptr, 0, 0), 0);
        m_lastPing = current;
        m_observers.Notify(&ConnectionHandler::HandlePing, current);
    }
    if (m_peers.ScanDue(current)) {
        m_peers.Scan(
            current,
            [this](HostId host) {
                m_loop.AssertHeld();
                dropPeer(host, Timeout);
            },
            [this](HostId host) {
                m_loop.AssertHeld();
                sendAsk(host);
            });
    }
    if (m_peers.HeldAnswers() != 0) {
        m_peers.TakeDueAnswers(m_clock->Now(), [this](HostId host, bool query) {
            m_loop.AssertHeld();
            sendInit(host);
            sendOwnStatus(host);
            if (query && m_peers.Find(host) != nullptr && !m_peers.IsCapable(host)) {
                m_delivery.QueryCapabilities(host, m_clock->Steady());
            }
        });
    }
}

void Engine::dropPeer(HostId host, DisconnectionReason reason) {
    m_delivery.DropHost(host);
    m_observers.Notify(&HostConnectionHandler::HandleHostDisconnect, host, reason);
}

void Engine::processRetries() {
    m_delivery.ProcessRetries(m_clock->Steady());
}

std::vector<SentPart> Engine::sendLine(const std::string& body, HostId host) {
    return m_delivery.SendLine(body, host, m_clock->Steady());
}

void Engine::handleRecvData(const SockAddr& from, const unsigned char* buf, size_t size) {
    if (!IsValidDatagram(buf, size)) {
        m_traffic.ReceivedInvalid();
        return;
    }
    const HostId host = from.GetAddr();
    const unsigned type = PacketTypeOf(buf);
    if (isOwnDatagram(from)) {
        if (m_host == 0 && type == PACKET_INIT) {
            m_host = host;
        }
        return;
    }
    m_traffic.Received(host, type, currentSecond());
    m_observers.Notify(&ConnectionDataHandler::HandleRecvData, host, buf, size);
    // Any datagram shows that its sender is still there.
    m_peers.Heard(host, currentSecond());
    const PacketData* payload = buf + kHeaderSize;
    const size_t payloadSize = size - kHeaderSize;
    switch (type) {
        case PACKET_INIT:
            handleInit(host, payload, payloadSize, PacketFlagsOf(buf));
            return;
        case PACKET_BYE:
            handleBye(host);
            return;
        case PACKET_PING:
            handlePing(host);
            break;
        case PACKET_STATUS:
            handleStatus(host, payload, payloadSize);
            break;
        case PACKET_MESSAGE:
            handleMessage(host, payload, payloadSize);
            break;
        case PACKET_COMMAND:
            handleCommand(host, payload, payloadSize);
            break;
        default:
            break;  // unknown types only reach the data observers
    }
    if (!m_peers.IsAnnounced(host)) {
        // Its announcement or our answer to it was lost: ask it for a new one.
        askToAnnounce(host);
    }
}

void Engine::handleInit(HostId host, const PacketData* data, size_t size, unsigned flags) {
    if (flags & FLAG_ALL) {
        answerAnnouncement(host);
    }
    const std::string name = ReadInitName(data, size);
    const PeerTable::Listing listing = m_peers.Announce(host, name, currentSecond());
    if (listing == PeerTable::Refused) {
        return;  // counted for the diagnostics; no observer hears of it
    }
    m_observers.Notify(&HostConnectionHandler::HandleHostConnect, host, name);
    if (listing != PeerTable::New || m_peers.IsCapable(host)) {
        return;
    }
    // Behind our answer to its announcement, so that a newcomer on a large LAN is not hit
    // by every peer's query at once.
    if (!m_peers.QueryAfterAnswer(host)) {
        m_delivery.QueryCapabilities(host, m_clock->Steady());
    }
}

void Engine::handleBye(HostId host) {
    m_delivery.DropHost(host);
    m_peers.Remove(host);
    m_observers.Notify(&HostConnectionHandler::HandleHostDisconnect, host, HostQuit);
}

void Engine::handlePing(HostId host) {
    const HostListItem* peer = m_peers.Find(host);
    if (peer == nullptr) {
        return;
    }
    m_observers.Notify(&HostConnectionHandler::HandleHostPing, host, peer->LastPing);
}

void Engine::handleStatus(HostId host, const PacketData* data, size_t size) {
    if (size == 0) {
        return;  // a status needs at least its type byte
    }
    m_peers.NoteSender(host, currentSecond());
    const Status status(data, size);
    m_traffic.Presence(host, status.GetType());
    m_observers.Notify(&StatusHandler::HandleStatus, host, status);
}

void Engine::handleMessage(HostId host, const PacketData* data, size_t size) {
    m_peers.NoteSender(host, currentSecond());
    const Message message(data, size);
    m_observers.Notify(&MessageHandler::HandleMessage, host, message);
}

void Engine::handleCommand(HostId host, const PacketData* data, size_t size) {
    if (size < Command::kFixedSize) {
        return;  // shorter than the command's fixed part
    }
    m_peers.NoteSender(host, currentSecond());
    const Command command(data, size);
    // The engine's own records are its business; observers see every other command.
    switch (command.GetCommand()) {
        case kChatLineCommand:
            m_delivery.HandleChatLine(host, command);
            return;
        case kCapabilitiesCommand:
            m_delivery.HandleCapabilities(host, command);
            return;
        default:
            m_observers.Notify(&CommandHandler::HandleCommand, host, command);
    }
}

void Engine::answerAnnouncement(HostId host) {
    if (!m_peers.HoldAnswer(host, m_clock->Now())) {
        sendInit(host);
        sendOwnStatus(host);
    }
}

void Engine::askToAnnounce(HostId host) {
    if (m_peers.MayAsk(host, m_clock->Now())) {
        sendAsk(host);
    }
}

void Engine::sendAsk(HostId host) {
    m_traffic.Asked(host, currentSecond());
    // FLAG_ALL on a unicast: every peer answers such an INIT with its INIT and STATUS.
    sendDatagram(*ownInit(0), host);
}

bool Engine::sendInit(HostId host) {
    return sendDatagram(*ownInit(host), host);
}

bool Engine::sendOwnStatus(HostId host) {
    return sendDatagram(*FramePacket(GetStatus(), host), host);
}

bool Engine::sendDatagram(const RawPacket& datagram, HostId host) {
    return m_sender.Send(datagram, host);
}

void Engine::refreshInterfaces() {
    const std::vector<HostId> added = m_targets.Refresh(GetOtherNetworks());
    if (!m_announced) {
        return;  // the run's first announcement goes to all of them
    }
    for (const HostId target : added) {
        announce(target);
    }
}

bool Engine::isOwnDatagram(const SockAddr& from) const {
    return from.GetPort() == m_boundPort && m_targets.IsOwn(from.GetAddr());
}

}  // namespace zolt
