// A null observer is a programming error that must stop the program in every build type.
#undef NDEBUG
#include "zolt/client.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/stat.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <climits>
#include <cstring>

#include "zolt/capabilities.h"
#include "zolt/commandcodes.h"
#include "zolt/datagram.h"
#include "zolt/initrecord.h"
#include "zolt/mutexlock.h"
#include "zolt/splitline.h"

// Passing the condition through one more macro expands NULL before assert() quotes it, so a
// null observer is reported as "handler != __null" together with the function's name.
#define ZOLT_ASSERT(condition) assert(condition)

namespace zolt {
namespace {

// Datagrams taken from the socket per wake-up before the loop looks at its wake-up again.
const int kMaxBatch = 64;
// Asks to announce, for all unlisted hosts together.
const int kAsksPerSecond = 20;
// Answers to announcements are spread over a window that grows with the LAN, so that a
// newcomer is not hit by every peer's answer at once.
const std::chrono::microseconds kAnswerSpreadPerPeer(200);
const std::chrono::milliseconds kMaxAnswerSpread(500);
// Below this window an answer leaves at once.
const std::chrono::milliseconds kMinAnswerSpread(1);
// Delayed answers kept at most; beyond it answers leave at once, as without spreading.
const size_t kMaxPendingAnswers = 4096;
// Addresses with a send error being reported, at most.
const size_t kMaxSendErrors = 1024;
// Asked for; the system caps it at net.core.rmem_max unless that was raised.
const int kReceiveBufferWanted = 4 << 20;
// Senders whose traffic is counted for the diagnostics, at most.
const size_t kMaxCountedSenders = 8192;

// Calls one observer operation on every registered pointer, in registration order.
template <typename Handler, typename... Params, typename... Args>
void notifyHandlers(const std::vector<Handler*>& handlers, void (Handler::*operation)(Params...),
                    const Args&... args) {
    for (Handler* handler : handlers) {
        (handler->*operation)(args...);
    }
}

template <typename Handler>
void removeAll(std::vector<Handler*>& handlers, Handler* handler) {
    handlers.erase(std::remove(handlers.begin(), handlers.end(), handler), handlers.end());
}

}  // namespace

Client::Client(unsigned short port) : Client(std::string(), Status(), port) {}

Client::Client(const std::string& name, const Status& status, unsigned short port)
    : m_loopThread(std::thread::id()),
      m_port(port),
      m_boundPort(port),
      m_host(0),
      m_receiveBuffer(0),
      m_openError(0),
      m_socketInode(0),
      m_name(name),
      m_status(status),
      m_otherNetworksVersion(0),
      m_lastPing(0),
      m_batchSecond(0),
      m_lastScan(0),
      m_nextPeerDue(0),
      m_unannounced(0),
      m_announced(false),
      m_targetsVersion(0),
      m_askLimiter(std::chrono::seconds(PingTime + 1), kAsksPerSecond),
      m_random(std::random_device()()),
      m_received(kMaxBatch, kMaxDatagramSize),
      m_outstanding(MaxOutstanding),
      m_seen(SeenPerHost, SeenHosts),
      m_traffic(kMaxCountedSenders),
      m_nextId(std::random_device()()),
      m_clock(&m_systemClock) {
    // Fail early, at construction, on a system that cannot give us a UDP socket at all.
    SockUDP probe(0);
}

Client::~Client() = default;

std::string Client::GetName() const {
    MutexLock lock(&m_ownLock);
    return m_name;
}

void Client::SetName(const std::string& name) {
    {
        MutexLock lock(&m_ownLock);
        if (m_name == name) return;
        m_name = name;
    }
    // Peers that know the old nick learn the new one from an INIT to all that asks for no
    // answer: they know us already. Without a run the mailbox refuses it, and the next
    // run's announcement carries the nick.
    unsigned char payload[kInitPayloadSize] = {};
    std::memcpy(payload, name.data(), std::min(name.size(), kInitNameSize));
    auto datagram = FrameRaw(PACKET_INIT, payload, sizeof payload, 0);
    datagram->Raw()[kFlagsOffset] &= ~FLAG_ALL;
    if (onLoopThread()) {
        sendDatagram(*datagram, 0);
    } else {
        m_mailbox.Post(LoopMailbox::Request{std::move(datagram), 0, {}, nullptr});
    }
}

Status Client::GetStatus() const {
    MutexLock lock(&m_ownLock);
    return m_status;
}

void Client::SetStatus(const Status& status) {
    {
        MutexLock lock(&m_ownLock);
        m_status = status;
    }
    // Framed now, so that statuses set one after another leave in that order.
    auto datagram = FramePacket(status, 0);
    if (onLoopThread()) {
        sendDatagram(*datagram, 0);
    } else {
        m_mailbox.Post(LoopMailbox::Request{std::move(datagram), 0, {}, nullptr});
    }
}

void Client::SetOtherNetworks(const std::vector<HostId>& addresses) {
    {
        MutexLock lock(&m_ownLock);
        m_otherNetworks = addresses;
    }
    ++m_otherNetworksVersion;
    m_mailbox.Wake();
}

std::vector<HostId> Client::GetOtherNetworks() const {
    MutexLock lock(&m_ownLock);
    return m_otherNetworks;
}

bool Client::Open() {
    if (GetName().empty() || !m_mailbox.Open()) {
        return false;
    }
    // Open with the mailbox: from the moment the engine counts as connected, a snapshot
    // asked for is answered by the run, not reported as Idle.
    m_diagnosticsDesk.Open();
    if (!setUpSocket()) {
        refuseDiagnostics();
        for (auto& request : m_mailbox.BeginClose()) {
            request.Result.set_value(false);
        }
        m_mailbox.Close();
        return false;
    }
    return true;
}

void Client::Run() {
    if (!m_socket.IsOpened()) {
        return;  // no successful Open before
    }
    m_loopThread = std::this_thread::get_id();
    m_announced = false;
    m_lastPing = now();
    m_lastScan = 0;
    m_traffic.Start(m_lastPing);
    m_addressWatch.Open();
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

bool Client::Connect() {
    if (!Open()) {
        return false;
    }
    Run();
    return true;
}

void Client::Disconnect() {
    if (m_mailbox.RequestStop() == LoopMailbox::NotRunning) {
        notifyHandlers(m_conhandlers, &ConnectionHandler::HandleDisconnect, HostQuit);
    }
}

bool Client::Send(const Packet& packet, HostId host) {
    return submit(FramePacket(packet, host), host);
}

bool Client::Send(int type, const unsigned char* data, size_t size, HostId host) {
    return submit(FrameRaw(type, data, size, host), host);
}

bool Client::submit(std::unique_ptr<RawPacket> datagram, HostId host) {
    if (onLoopThread()) {
        return sendDatagram(*datagram, host);
    }
    LoopMailbox::Request request{std::move(datagram), host, {}, nullptr};
    auto result = request.Result.get_future();
    if (!m_mailbox.Post(std::move(request))) {
        return false;
    }
    return result.get();
}

std::vector<SentPart> Client::SendLine(const std::string& body, HostId host) {
    if (onLoopThread()) {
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

bool Client::onLoopThread() const {
    return m_loopThread.load() == std::this_thread::get_id();
}

void Client::RegisterConnectionHandler(ConnectionHandler* handler) {
    ZOLT_ASSERT(handler != NULL);
    m_conhandlers.push_back(handler);
}

void Client::RemoveConnectionHandler(ConnectionHandler* handler) {
    removeAll(m_conhandlers, handler);
}

void Client::RegisterHostConnectionHandler(HostConnectionHandler* handler) {
    ZOLT_ASSERT(handler != NULL);
    m_hostconhandlers.push_back(handler);
}

void Client::RemoveHostConnectionHandler(HostConnectionHandler* handler) {
    removeAll(m_hostconhandlers, handler);
}

void Client::RegisterConnectionDataHandler(ConnectionDataHandler* handler) {
    ZOLT_ASSERT(handler != NULL);
    m_condatahandlers.push_back(handler);
}

void Client::RemoveConnectionDataHandler(ConnectionDataHandler* handler) {
    removeAll(m_condatahandlers, handler);
}

void Client::RegisterStatusHandler(StatusHandler* handler) {
    ZOLT_ASSERT(handler != NULL);
    m_statushandlers.push_back(handler);
}

void Client::RemoveStatusHandler(StatusHandler* handler) {
    removeAll(m_statushandlers, handler);
}

void Client::RegisterMessageHandler(MessageHandler* handler) {
    ZOLT_ASSERT(handler != NULL);
    m_messagehandlers.push_back(handler);
}

void Client::RemoveMessageHandler(MessageHandler* handler) {
    removeAll(m_messagehandlers, handler);
}

void Client::RegisterCommandHandler(CommandHandler* handler) {
    ZOLT_ASSERT(handler != NULL);
    m_commandhandlers.push_back(handler);
}

void Client::RemoveCommandHandler(CommandHandler* handler) {
    removeAll(m_commandhandlers, handler);
}

void Client::RegisterDeliveryHandler(DeliveryHandler* handler) {
    ZOLT_ASSERT(handler != NULL);
    m_deliveryhandlers.push_back(handler);
}

void Client::RemoveDeliveryHandler(DeliveryHandler* handler) {
    removeAll(m_deliveryhandlers, handler);
}

time_t Client::now() const {
    return std::chrono::system_clock::to_time_t(m_clock->Now());
}

bool Client::setUpSocket() {
    m_openError = 0;
    try {
        m_socket.Open();
        m_boundPort = m_port;
        m_socket.Bind(m_boundPort);
        const int enable = 1;
        m_socket.SetOpt(SOL_SOCKET, SO_BROADCAST, &enable, sizeof enable);
    } catch (const SockException& failure) {
        m_openError = failure.code();
        closeSocket();
        return false;
    }
    try {
        // A join burst on a large LAN arrives faster than any loop reads; where the system
        // allows a bigger buffer, fewer answers are lost. Not needed for correctness.
        m_socket.SetOpt(SOL_SOCKET, SO_RCVBUF, &kReceiveBufferWanted, sizeof kReceiveBufferWanted);
    } catch (const SockException&) {
    }
    int granted = 0;
    socklen_t length = sizeof granted;
    try {
        m_socket.GetOpt(SOL_SOCKET, SO_RCVBUF, &granted, &length);
    } catch (const SockException&) {
    }
    m_receiveBuffer = granted;
    struct stat status {};
    m_socketInode = fstat(m_socket.sock(), &status) == 0 ? status.st_ino : 0;
    return true;
}

void Client::closeSocket() {
    if (!m_socket.IsOpened()) {
        return;
    }
    m_socketInode = 0;
    try {
        m_socket.Close();
    } catch (const SockException&) {
        // close() releases the descriptor even when it reports an error.
    }
}

void Client::announce(HostId target) {
    // Framed as to all; sent to every LAN (target 0) or to one that has just appeared.
    unsigned char payload[kInitPayloadSize] = {};
    const std::string name = GetName();
    std::memcpy(payload, name.data(), std::min(name.size(), kInitNameSize));
    sendDatagram(*FrameRaw(PACKET_INIT, payload, sizeof payload, 0), target);
    sendDatagram(*FramePacket(GetStatus(), 0), target);
}

void Client::loop() {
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
        // The socket is unusable: leave the engine idle so that it can connect again.
        finishRun(SockError);
        return;
    }
    finishRun(HostQuit);
}

void Client::finishRun(DisconnectionReason reason) {
    std::deque<LoopMailbox::Request> left = m_mailbox.BeginClose();
    if (reason == HostQuit && m_announced) {
        // Handed in before the stop request: they leave before the BYE.
        sendWaiting(std::move(left));
        const auto bye = FrameRaw(PACKET_BYE, nullptr, 0, 0);
        sendDatagram(*bye, 0);
    } else {
        // A run stopped before it announced itself says nothing at all: its senders learn
        // that nothing left.
        refuseWaiting(std::move(left));
    }
    m_addressWatch.Close();
    closeSocket();
    m_pendingAnswers.clear();
    // No receipt can come any more; the window hears it before the run's end.
    dropAllOutstanding();
    m_loopThread = std::thread::id();
    refuseDiagnostics();
    notifyHandlers(m_conhandlers, &ConnectionHandler::HandleDisconnect, reason);
    // Only now can a Disconnect find no run and report on its own.
    m_mailbox.Close();
}

void Client::serviceMailbox() {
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

void Client::sendWaiting(std::deque<LoopMailbox::Request> requests) {
    for (auto& request : requests) {
        if (request.Line) {
            request.Line->Parts.set_value(sendLine(request.Line->Body, request.Host));
        } else {
            request.Result.set_value(sendDatagram(*request.Datagram, request.Host));
        }
    }
}

void Client::refuseWaiting(std::deque<LoopMailbox::Request> requests) {
    for (auto& request : requests) {
        if (request.Line) {
            request.Line->Parts.set_value({});
        } else {
            request.Result.set_value(false);
        }
    }
}

bool Client::waitForActivity(int timeoutMs) {
    pollfd fds[3] = {{m_socket.sock(), POLLIN, 0},
                     {m_mailbox.fd(), POLLIN, 0},
                     {m_addressWatch.fd(), POLLIN, 0}};
    const int ready = poll(fds, 3, timeoutMs);
    if (ready < 0) {
        if (errno == EINTR) {
            return false;
        }
        throw SockException("Client::Wait", errno);
    }
    if (fds[1].revents & POLLIN) {
        m_mailbox.ClearWakeups();
    }
    if ((fds[2].revents & POLLIN) && m_addressWatch.Drain()) {
        refreshInterfaces();
    }
    return (fds[0].revents & (POLLIN | POLLERR)) != 0;
}

void Client::receiveBatch() {
    const int got = m_received.Receive(m_socket);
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

time_t Client::currentSecond() const {
    return m_batchSecond != 0 ? m_batchSecond : now();
}

int Client::millisecondsUntilNextStep() const {
    time_t step = m_lastPing + PingTime + 1;
    if (m_nextPeerDue != 0) {
        step = std::min(step, m_nextPeerDue);
    }
    TimePoint due = std::chrono::system_clock::from_time_t(step);
    for (const auto& answer : m_pendingAnswers) {
        due = std::min(due, answer.second.due);
    }
    const auto left = due - m_clock->Now();
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    return std::min(static_cast<int>(std::clamp<decltype(ms)>(ms, 0, INT_MAX)),
                    millisecondsUntilRetry());
}

int Client::millisecondsUntilRetry() const {
    const auto due = m_outstanding.NextDue();
    if (!due) {
        return INT_MAX;
    }
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(*due - m_clock->Steady()).count();
    return static_cast<int>(std::clamp<decltype(ms)>(ms, 0, INT_MAX));
}

void Client::processPing() {
    const time_t current = now();
    if (m_lastPing + PingTime < current) {
        const auto ping = FrameRaw(PACKET_PING, nullptr, 0, 0);
        sendDatagram(*ping, 0);
        m_lastPing = current;
        notifyHandlers(m_conhandlers, &ConnectionHandler::HandlePing, current);
    }
    if (current != m_lastScan) {
        scanPeers(current);
    }
    if (!m_pendingAnswers.empty()) {
        sendDueAnswers(m_clock->Now());
    }
}

void Client::scanPeers(time_t current) {
    m_lastScan = current;
    m_nextPeerDue = 0;
    const time_t minTime = current - PingTimeout;
    for (auto it = m_hostList.begin(); it != m_hostList.end();) {
        HostListItem& peer = it->second;
        if (peer.LastPing < minTime) {
            dropOutstanding(it->first);
            notifyHandlers(m_hostconhandlers, &HostConnectionHandler::HandleHostDisconnect,
                           it->first, Timeout);
            m_unannounced -= peer.Announced ? 0 : 1;
            it = m_hostList.erase(it);
            continue;
        }
        // One lost PING must not cost a live peer its place: ask it once before it expires.
        if (peer.LastPing + AskBeforeExpiry < current && peer.AskedAt <= peer.LastPing) {
            peer.AskedAt = current;
            sendAsk(it->first);
        }
        noteDue(peer.AskedAt > peer.LastPing ? peer.LastPing + PingTimeout + 1
                                             : peer.LastPing + AskBeforeExpiry + 1);
        ++it;
    }
}

void Client::noteDue(time_t due) {
    if (m_nextPeerDue == 0 || due < m_nextPeerDue) {
        m_nextPeerDue = due;
    }
}

void Client::handleRecvData(const SockAddr& from, const unsigned char* buf, size_t size) {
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
    notifyHandlers(m_condatahandlers, &ConnectionDataHandler::HandleRecvData, host, buf, size);
    // Any datagram shows that its sender is still there.
    const auto listed = m_hostList.find(host);
    if (listed != m_hostList.end()) {
        listed->second.LastPing = currentSecond();
    }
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
    const auto peer = m_hostList.find(host);
    if (peer == m_hostList.end() || !peer->second.Announced) {
        // Its announcement or our answer to it was lost: ask it for a new one.
        askToAnnounce(host);
    }
}

void Client::handleInit(HostId host, const PacketData* data, size_t size, unsigned flags) {
    if (flags & FLAG_ALL) {
        answerAnnouncement(host);
    }
    const std::string name = ReadInitName(data, size);
    const time_t current = currentSecond();
    auto found = m_hostList.find(host);
    const bool newlyListed = found == m_hostList.end() || !found->second.Announced;
    if (found == m_hostList.end()) {
        found = m_hostList.emplace(host, HostListItem{name, current}).first;
        noteDue(current + AskBeforeExpiry + 1);
    } else if (!found->second.Announced) {
        --m_unannounced;
    }
    // A restarted peer or a changed nick: the newest announcement holds.
    found->second.Name = name;
    found->second.LastPing = current;
    found->second.Announced = true;
    found->second.AskedAt = 0;
    const bool ask = newlyListed && !found->second.Capable;
    notifyHandlers(m_hostconhandlers, &HostConnectionHandler::HandleHostConnect, host, name);
    if (!ask) {
        return;
    }
    // Behind our answer to its announcement, so that a newcomer on a large LAN is not hit
    // by every peer's query at once.
    const auto answer = m_pendingAnswers.find(host);
    if (answer != m_pendingAnswers.end()) {
        answer->second.query = true;
    } else {
        sendCapabilityQuery(host);
    }
}

void Client::handleBye(HostId host) {
    dropOutstanding(host);
    const auto found = m_hostList.find(host);
    if (found != m_hostList.end()) {
        m_unannounced -= found->second.Announced ? 0 : 1;
        m_hostList.erase(found);
    }
    m_pendingAnswers.erase(host);
    notifyHandlers(m_hostconhandlers, &HostConnectionHandler::HandleHostDisconnect, host, HostQuit);
}

void Client::handlePing(HostId host) {
    const auto peer = m_hostList.find(host);
    if (peer == m_hostList.end()) {
        return;
    }
    notifyHandlers(m_hostconhandlers, &HostConnectionHandler::HandleHostPing, host,
                   peer->second.LastPing);
}

void Client::handleStatus(HostId host, const PacketData* data, size_t size) {
    if (size == 0) {
        return;  // a status needs at least its type byte
    }
    trackUnannounced(host);
    const Status status(data, size);
    m_traffic.Presence(host, status.GetType());
    notifyHandlers(m_statushandlers, &StatusHandler::HandleStatus, host, status);
}

void Client::handleMessage(HostId host, const PacketData* data, size_t size) {
    trackUnannounced(host);
    const Message message(data, size);
    notifyHandlers(m_messagehandlers, &MessageHandler::HandleMessage, host, message);
}

void Client::handleCommand(HostId host, const PacketData* data, size_t size) {
    if (size < Command::kFixedSize) {
        return;  // shorter than the command's fixed part
    }
    trackUnannounced(host);
    const Command command(data, size);
    // The engine's own records are its business; observers see every other command.
    switch (command.GetCommand()) {
        case kChatLineCommand:
            handleChatLine(host, command);
            return;
        case kCapabilitiesCommand:
            handleCapabilities(host, command);
            return;
        default:
            notifyHandlers(m_commandhandlers, &CommandHandler::HandleCommand, host, command);
    }
}

void Client::handleChatLine(HostId host, const Command& command) {
    const LineId id = static_cast<LineId>(command.GetID());
    if (command.GetType() == Command::Response) {
        if (m_outstanding.Answer(host, id, RetryQueue::Line)) {
            notifyHandlers(m_deliveryhandlers, &DeliveryHandler::HandleLineDelivered, host, id);
        }
        return;
    }
    if (m_seen.FirstTime(host, id)) {
        const auto* body = reinterpret_cast<const char*>(command.GetCommandData());
        const Message message(body == nullptr ? std::string()
                                              : std::string(body, command.GetCommandDataSize()));
        notifyHandlers(m_messagehandlers, &MessageHandler::HandleMessage, host, message);
    }
    // Only once the observers have the part; and every copy is receipted, since the receipt
    // of an earlier one may be what was lost.
    sendReceipt(host, command);
}

void Client::handleCapabilities(HostId host, const Command& command) {
    if (command.GetType() == Command::Query) {
        sendCapabilities(host, command);
    } else {
        m_outstanding.Answer(host, static_cast<uint32_t>(command.GetID()), RetryQueue::Query);
    }
    // A query carries its sender's record as well: either way we learn what it can do.
    markCapable(host, command);
}

void Client::markCapable(HostId host, const Command& command) {
    const auto peer = m_hostList.find(host);
    if (peer == m_hostList.end() || peer->second.Capable) {
        return;
    }
    const Capabilities offered =
        Capabilities::Parse(command.GetCommandData(), command.GetCommandDataSize());
    if (offered.Has(Capabilities::ChatLineReceipts)) {
        peer->second.Capable = true;
        m_outstanding.Answer(host, peer->second.CapabilityQuery, RetryQueue::Query);
    }
}

void Client::trackUnannounced(HostId host) {
    // Observers show such a sender; it must expire like any peer once it falls silent.
    if (m_hostList.count(host) != 0 || m_unannounced >= MaxUnannounced) {
        return;
    }
    HostListItem item{std::string(), currentSecond()};
    item.Announced = false;
    m_hostList.emplace(host, item);
    ++m_unannounced;
    noteDue(item.LastPing + AskBeforeExpiry + 1);
}

void Client::answerAnnouncement(HostId host) {
    const auto window = std::min<std::chrono::microseconds>(
        kAnswerSpreadPerPeer * m_hostList.size(), kMaxAnswerSpread);
    if (window < kMinAnswerSpread || m_pendingAnswers.size() >= kMaxPendingAnswers) {
        sendInit(host);
        sendOwnStatus(host);
        return;
    }
    if (m_pendingAnswers.count(host) != 0) {
        return;  // one answer on its way is enough
    }
    std::uniform_int_distribution<long> pick(0, window.count());
    m_pendingAnswers.emplace(
        host, PendingAnswer{m_clock->Now() + std::chrono::microseconds(pick(m_random)), false});
}

void Client::sendDueAnswers(TimePoint current) {
    for (auto it = m_pendingAnswers.begin(); it != m_pendingAnswers.end();) {
        if (it->second.due <= current) {
            const HostId host = it->first;
            const bool query = it->second.query;
            it = m_pendingAnswers.erase(it);
            sendInit(host);
            sendOwnStatus(host);
            if (query && m_hostList.count(host) != 0 && !m_hostList.at(host).Capable) {
                sendCapabilityQuery(host);
            }
        } else {
            ++it;
        }
    }
}

void Client::askToAnnounce(HostId host) {
    if (m_askLimiter.Allow(host, m_clock->Now())) {
        sendAsk(host);
    }
}

void Client::sendAsk(HostId host) {
    m_traffic.Asked(host, currentSecond());
    unsigned char payload[kInitPayloadSize] = {};
    const std::string name = GetName();
    std::memcpy(payload, name.data(), std::min(name.size(), kInitNameSize));
    // FLAG_ALL on a unicast: every peer answers such an INIT with its INIT and STATUS.
    sendDatagram(*FrameRaw(PACKET_INIT, payload, sizeof payload, 0), host);
}

bool Client::sendInit(HostId host) {
    unsigned char payload[kInitPayloadSize] = {};
    const std::string name = GetName();
    std::memcpy(payload, name.data(), std::min(name.size(), kInitNameSize));
    return sendDatagram(*FrameRaw(PACKET_INIT, payload, sizeof payload, host), host);
}

bool Client::sendOwnStatus(HostId host) {
    return sendDatagram(*FramePacket(GetStatus(), host), host);
}

std::vector<SentPart> Client::sendLine(const std::string& body, HostId host) {
    std::vector<SentPart> parts;
    if (!canTransmit()) {
        return parts;
    }
    const bool tracked = isCapable(host);
    for (const std::string& piece : SplitLine(body, tracked ? MaxRecordPart : MaxMessagePart)) {
        parts.push_back(tracked ? sendRecordPart(piece, host) : sendMessagePart(piece, host));
    }
    return parts;
}

SentPart Client::sendRecordPart(const std::string& body, HostId host) {
    SentPart part{nextId(), body, true, false};
    if (m_outstanding.Full()) {
        notifyHandlers(m_deliveryhandlers, &DeliveryHandler::HandleLineNotDelivered, host, part.id);
        return part;
    }
    Command record(Command::Query, static_cast<int>(part.id), kChatLineCommand);
    record.SetCommandData(reinterpret_cast<const unsigned char*>(body.data()), body.size());
    auto datagram = FramePacket(record, host);
    part.sent = sendDatagram(*datagram, host);
    m_outstanding.Add(RetryQueue::Line, host, part.id, std::move(datagram), m_clock->Steady());
    return part;
}

SentPart Client::sendMessagePart(const std::string& body, HostId host) {
    SentPart part{nextId(), body, false, false};
    part.sent = sendDatagram(*FramePacket(Message(body), host), host);
    return part;
}

bool Client::isCapable(HostId host) const {
    const auto peer = m_hostList.find(host);
    return host != 0 && peer != m_hostList.end() && peer->second.Capable;
}

LineId Client::nextId() {
    if (++m_nextId == 0) {
        ++m_nextId;
    }
    return m_nextId;
}

void Client::sendCapabilityQuery(HostId host) {
    const auto peer = m_hostList.find(host);
    if (peer == m_hostList.end()) {
        return;
    }
    // A query still waiting for its answer is replaced by this one.
    m_outstanding.Answer(host, peer->second.CapabilityQuery, RetryQueue::Query);
    const LineId id = nextId();
    peer->second.CapabilityQuery = id;
    Command query(Command::Query, static_cast<int>(id), kCapabilitiesCommand);
    unsigned char record[Capabilities::kSize];
    Capabilities::Own().Encode(record);
    query.SetCommandData(record, sizeof record);
    auto datagram = FramePacket(query, host);
    sendDatagram(*datagram, host);
    m_outstanding.Add(RetryQueue::Query, host, id, std::move(datagram), m_clock->Steady());
}

void Client::sendCapabilities(HostId host, const Command& query) {
    Command response(Command::Response, query.GetID(), kCapabilitiesCommand);
    unsigned char record[Capabilities::kSize];
    Capabilities::Own().Encode(record);
    response.SetCommandData(record, sizeof record);
    sendDatagram(*FramePacket(response, host), host);
}

void Client::sendReceipt(HostId host, const Command& line) {
    const Command receipt(Command::Response, line.GetID(), kChatLineCommand);
    sendDatagram(*FramePacket(receipt, host), host);
}

void Client::processRetries() {
    const auto current = m_clock->Steady();
    RetryQueue::Due due;
    while (m_outstanding.TakeDue(current, due)) {
        if (due.resend != nullptr) {
            sendDatagram(*due.resend, due.host);
        } else if (due.kind == RetryQueue::Line) {
            notifyHandlers(m_deliveryhandlers, &DeliveryHandler::HandleLineNotDelivered, due.host,
                           due.id);
        }
    }
}

void Client::dropOutstanding(HostId host) {
    for (const LineId id : m_outstanding.RemoveHost(host)) {
        notifyHandlers(m_deliveryhandlers, &DeliveryHandler::HandleLineNotDelivered, host, id);
    }
}

void Client::dropAllOutstanding() {
    for (const auto& line : m_outstanding.RemoveAll()) {
        notifyHandlers(m_deliveryhandlers, &DeliveryHandler::HandleLineNotDelivered, line.first,
                       line.second);
    }
}

bool Client::sendDatagram(const RawPacket& datagram, HostId host) {
    if (!canTransmit()) {
        return false;
    }
    notifyHandlers(m_condatahandlers, &ConnectionDataHandler::HandleSendData, host, datagram.Raw(),
                   datagram.Size());
    if (host != 0) {
        return sendToAddress(datagram, host);
    }
    bool any = false;
    for (const HostId target : m_targets) {
        any = sendToAddress(datagram, target) || any;
    }
    return any;
}

bool Client::sendToAddress(const RawPacket& datagram, HostId address) {
    const int error = transmit(datagram, address);
    m_traffic.Sent(PacketTypeOf(datagram.Raw()), address, error);
    noteSendResult(address, error);
    return error == 0;
}

bool Client::canTransmit() const {
    return m_socket.IsOpened();
}

int Client::transmit(const RawPacket& datagram, HostId address) {
    try {
        m_socket.SendTo(datagram.Raw(), datagram.Size(), SockAddr(address, m_boundPort));
        return 0;
    } catch (const SockException& failure) {
        return failure.code();
    }
}

void Client::noteSendResult(HostId address, int error) {
    if (error == 0) {
        if (!m_sendErrors.empty()) {
            m_sendErrors.erase(address);
        }
        return;
    }
    // Reported once per cause while it lasts, not at every datagram.
    const auto known = m_sendErrors.find(address);
    if (known != m_sendErrors.end() && known->second == error) {
        return;
    }
    if (m_sendErrors.size() >= kMaxSendErrors) {
        m_sendErrors.clear();
    }
    m_sendErrors[address] = error;
    notifyHandlers(m_conhandlers, &ConnectionHandler::HandleSendError, address, error);
}

void Client::refreshInterfaces() {
    m_interfaces.Read();
    const std::vector<HostId> before = m_targets;
    rebuildTargets();
    if (!m_announced) {
        return;  // the run's first announcement goes to all of them
    }
    for (const HostId target : m_targets) {
        if (std::find(before.begin(), before.end(), target) == before.end()) {
            announce(target);
        }
    }
}

void Client::rebuildTargets() {
    m_targets.clear();
    for (const auto& lan : m_interfaces.Broadcasts()) {
        m_targets.push_back(lan.Target);
    }
    for (const HostId other : GetOtherNetworks()) {
        if (other != 0 && std::find(m_targets.begin(), m_targets.end(), other) == m_targets.end()) {
            m_targets.push_back(other);
        }
    }
}

bool Client::isOwnDatagram(const SockAddr& from) const {
    return from.GetPort() == m_boundPort && m_interfaces.IsOwn(from.GetAddr());
}

}  // namespace zolt
