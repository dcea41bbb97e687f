// A null observer is a programming error that must stop the program in every build type.
#undef NDEBUG
#include "zolt/client.h"

#include <ifaddrs.h>
#include <netinet/in.h>
#include <poll.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <climits>
#include <cstring>

#include "zolt/datagram.h"

// Passing the condition through one more macro expands NULL before assert() quotes it, so a
// null observer is reported as "handler != __null" together with the function's name.
#define ZOLT_ASSERT(condition) assert(condition)

namespace zolt {
namespace {

// INIT payload: the sender's name in a 32-byte field, then a 256-byte key field of zeros.
const size_t kInitPayloadSize = 288;
const size_t kInitNameSize = 32;
// Datagrams taken from the socket per wake-up before the loop looks at its wake-up again.
const int kMaxBatch = 64;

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

// The name field up to its first zero byte, at most 32 bytes, never past the payload.
std::string ReadInitName(const PacketData* data, size_t size) {
    const char* name = static_cast<const char*>(data);
    const size_t limit = std::min(size, kInitNameSize);
    return std::string(name, std::find(name, name + limit, '\0'));
}

}  // namespace

Client::Client(unsigned short port) : Client(std::string(), Status(), port) {}

Client::Client(const std::string& name, const Status& status, unsigned short port)
    : m_port(port),
      m_boundPort(port),
      m_host(0),
      m_name(name),
      m_status(status),
      m_lastPing(0),
      m_cancel(true),
      m_ownAddressesKnown(false),
      m_clock(&m_systemClock) {
    // Fail early, at construction, on a system that cannot give us a UDP socket at all.
    SockUDP probe(0);
}

Client::~Client() = default;

std::string Client::GetName() const {
    std::lock_guard<std::mutex> lock(m_ownLock);
    return m_name;
}

void Client::SetName(const std::string& name) {
    std::lock_guard<std::mutex> lock(m_ownLock);
    m_name = name;
}

Status Client::GetStatus() const {
    std::lock_guard<std::mutex> lock(m_ownLock);
    return m_status;
}

void Client::SetStatus(const Status& status) {
    std::lock_guard<std::mutex> sending(m_statusSendLock);
    {
        std::lock_guard<std::mutex> lock(m_ownLock);
        m_status = status;
    }
    if (!m_cancel) {
        Send(status, 0);
    }
}

bool Client::sendOwnStatus(HostId host) {
    // Held from reading to sending, so that an announcement in progress can never leave
    // after a newer status set on another thread.
    std::lock_guard<std::mutex> sending(m_statusSendLock);
    return Send(GetStatus(), host);
}

bool Client::Connect() {
    if (GetName().empty() || !Init()) {
        return false;
    }
    m_lastPing = now();
    m_cancel = false;
    handleConnect();
    return true;
}

void Client::Disconnect() {
    m_cancel = true;
    handleDisconnect(HostQuit);
    // Only now may the loop close the socket: the BYE above has left through it.
    m_wakeup.Signal();
}

bool Client::Send(const Packet& packet, HostId host) {
    auto datagram = FramePacket(packet, host);
    return DoSend(datagram->Raw(), datagram->Size(), host);
}

bool Client::Send(int type, const unsigned char* data, size_t size, HostId host) {
    auto datagram = FrameRaw(type, data, size, host);
    return DoSend(datagram->Raw(), datagram->Size(), host);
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

time_t Client::now() const {
    return std::chrono::system_clock::to_time_t(m_clock->Now());
}

bool Client::Init() {
    std::unique_lock<std::shared_mutex> lock(m_socketLock);
    try {
        m_socket.Open();
        m_boundPort = m_port;
        m_socket.Bind(m_boundPort);
        const int enable = 1;
        m_socket.SetOpt(SOL_SOCKET, SO_BROADCAST, &enable, sizeof enable);
        return true;
    } catch (const SockException&) {
        if (m_socket.IsOpened()) {
            try {
                m_socket.Close();
            } catch (const SockException&) {
                // Nothing more can be done about a descriptor that will not close.
            }
        }
        return false;
    }
}

void Client::closeSocket() {
    m_addressWatch.Close();
    std::unique_lock<std::shared_mutex> lock(m_socketLock);
    if (!m_socket.IsOpened()) {
        return;
    }
    try {
        m_socket.Close();
    } catch (const SockException&) {
        // close() releases the descriptor even when it reports an error.
    }
}

void Client::handleConnect() {
    SendInit(0);
    sendOwnStatus(0);
    // Only after the announcement has left, so that peers answer while we look; our own
    // INIT waits in the socket until the loop runs.
    watchOwnAddresses();
    recv();
}

bool Client::recv() {
    if (!m_socket.IsOpened()) {
        return false;
    }
    try {
        for (;;) {
            bool readable = false;
            if (waitForActivity(millisecondsUntilNextStep(), readable)) {
                break;
            }
            if (readable) {
                receiveBatch();
            }
            processPing();
        }
    } catch (const SockException&) {
        // The socket is unusable: leave the engine idle so that it can connect again.
        closeSocket();
        m_cancel = true;
        notifyHandlers(m_conhandlers, &ConnectionHandler::HandleDisconnect, SockError);
        return false;
    }
    closeSocket();
    return true;
}

void Client::watchOwnAddresses() {
    m_addressWatch.Open();
    refreshOwnAddresses();
}

bool Client::waitForActivity(int timeoutMs, bool& readable) {
    pollfd fds[3] = {
        {m_socket.sock(), POLLIN, 0}, {m_wakeup.fd(), POLLIN, 0}, {m_addressWatch.fd(), POLLIN, 0}};
    const int ready = poll(fds, 3, timeoutMs);
    if (ready < 0) {
        if (errno == EINTR) {
            return false;
        }
        throw SockException("Client::Wait", errno);
    }
    if (fds[1].revents & POLLIN) {
        m_wakeup.Clear();
        // A wake-up left over from a Disconnect() made while idle has no stop flag behind it.
        if (m_cancel) {
            return true;
        }
    }
    if ((fds[2].revents & POLLIN) && m_addressWatch.Drain()) {
        refreshOwnAddresses();
    }
    readable = (fds[0].revents & (POLLIN | POLLERR)) != 0;
    return false;
}

void Client::receiveBatch() {
    unsigned char buf[kMaxDatagramSize];
    for (int i = 0; i < kMaxBatch; ++i) {
        SockAddr from;
        bool truncated = false;
        const int got = m_socket.RecvFrom(buf, sizeof buf, from, truncated);
        if (got < 0) {
            return;  // nothing more waiting
        }
        // A datagram longer than the buffer arrives cut short; its tail is lost, so drop it.
        if (got > 0 && !truncated) {
            handleRecvData(from, buf, static_cast<size_t>(got));
        }
        if (i + 1 < kMaxBatch) {
            processPing();
        }
    }
}

int Client::millisecondsUntilNextStep() const {
    time_t due = m_lastPing + PingTime + 1;
    for (const auto& peer : m_hostList) {
        due = std::min(due, peer.second.LastPing + PingTimeout + 1);
    }
    const auto left = std::chrono::system_clock::from_time_t(due) - m_clock->Now();
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    return static_cast<int>(std::clamp<decltype(ms)>(ms, 0, INT_MAX));
}

void Client::processPing() {
    const time_t current = now();
    if (m_lastPing + PingTime < current) {
        Send(PACKET_PING, nullptr, 0, 0);
        m_lastPing = current;
        notifyHandlers(m_conhandlers, &ConnectionHandler::HandlePing, current);
    }
    const time_t minTime = current - PingTimeout;
    for (auto it = m_hostList.begin(); it != m_hostList.end();) {
        if (it->second.LastPing < minTime) {
            notifyHandlers(m_hostconhandlers, &HostConnectionHandler::HandleHostDisconnect,
                           it->first, Timeout);
            it = m_hostList.erase(it);
        } else {
            ++it;
        }
    }
}

void Client::handleRecvData(const SockAddr& from, const unsigned char* buf, size_t size) {
    if (!IsValidDatagram(buf, size)) {
        return;
    }
    const HostId host = from.GetAddr();
    const unsigned type = PacketTypeOf(buf);
    if (!m_ownAddressesKnown) {
        refreshOwnAddresses();
    }
    if (isOwnDatagram(from)) {
        if (m_host == 0 && type == PACKET_INIT) {
            m_host = host;
        }
        return;
    }
    notifyHandlers(m_condatahandlers, &ConnectionDataHandler::HandleRecvData, host, buf, size);
    const PacketData* payload = buf + kHeaderSize;
    const size_t payloadSize = size - kHeaderSize;
    switch (type) {
        case PACKET_INIT:
            handleInit(host, payload, payloadSize, PacketFlagsOf(buf));
            break;
        case PACKET_BYE:
            handleBye(host);
            break;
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
}

void Client::handleSendData(HostId host, const unsigned char* data, size_t size) {
    notifyHandlers(m_condatahandlers, &ConnectionDataHandler::HandleSendData, host, data, size);
}

void Client::handleInit(HostId host, const PacketData* data, size_t size, unsigned flags) {
    if (flags & FLAG_ALL) {
        // Answer a broadcast announcement with unicasts, which draw no answer in turn.
        SendInit(host);
        sendOwnStatus(host);
    }
    const std::string name = ReadInitName(data, size);
    if (m_hostList.count(host) == 0) {
        m_hostList.emplace(host, HostListItem{name, now()});
    }
    notifyHandlers(m_hostconhandlers, &HostConnectionHandler::HandleHostConnect, host, name);
}

void Client::handleBye(HostId host) {
    m_hostList.erase(host);
    notifyHandlers(m_hostconhandlers, &HostConnectionHandler::HandleHostDisconnect, host, HostQuit);
}

void Client::handlePing(HostId host) {
    auto peer = m_hostList.find(host);
    if (peer == m_hostList.end()) {
        return;
    }
    const time_t current = now();
    peer->second.LastPing = current;
    notifyHandlers(m_hostconhandlers, &HostConnectionHandler::HandleHostPing, host, current);
}

void Client::handleStatus(HostId host, const PacketData* data, size_t size) {
    if (size == 0) {
        return;  // a status needs at least its type byte
    }
    const Status status(data, size);
    notifyHandlers(m_statushandlers, &StatusHandler::HandleStatus, host, status);
}

void Client::handleMessage(HostId host, const PacketData* data, size_t size) {
    const Message message(data, size);
    notifyHandlers(m_messagehandlers, &MessageHandler::HandleMessage, host, message);
}

void Client::handleCommand(HostId host, const PacketData* data, size_t size) {
    if (size < Command::kFixedSize) {
        return;  // shorter than the command's fixed part
    }
    const Command command(data, size);
    notifyHandlers(m_commandhandlers, &CommandHandler::HandleCommand, host, command);
}

void Client::handleDisconnect(DisconnectionReason reason) {
    if (reason == HostQuit) {
        Send(PACKET_BYE, nullptr, 0, 0);
    }
    notifyHandlers(m_conhandlers, &ConnectionHandler::HandleDisconnect, reason);
}

bool Client::SendInit(HostId host) {
    unsigned char payload[kInitPayloadSize] = {};
    const std::string name = GetName();
    std::memcpy(payload, name.data(), std::min(name.size(), kInitNameSize));
    return Send(PACKET_INIT, payload, sizeof payload, host);
}

bool Client::DoSend(const unsigned char* data, size_t size, HostId host) {
    std::shared_lock<std::shared_mutex> lock(m_socketLock);
    if (!m_socket.IsOpened()) {
        return false;
    }
    handleSendData(host, data, size);
    try {
        m_socket.SendTo(data, size, SockAddr(host == 0 ? INADDR_BROADCAST : host, m_port));
        return true;
    } catch (const SockException&) {
        lock.unlock();
        notifyHandlers(m_conhandlers, &ConnectionHandler::HandleDisconnect, SockError);
        return false;
    }
}

bool Client::isOwnDatagram(const SockAddr& from) const {
    return from.GetPort() == m_boundPort && std::find(m_ownAddresses.begin(), m_ownAddresses.end(),
                                                      from.GetAddr()) != m_ownAddresses.end();
}

void Client::refreshOwnAddresses() {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) {
        return;  // keep what we knew
    }
    m_ownAddressesKnown = true;
    m_ownAddresses.clear();
    for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        if (entry->ifa_addr != nullptr && entry->ifa_addr->sa_family == AF_INET) {
            const auto* in = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
            m_ownAddresses.push_back(SockAddr(*in).GetAddr());
        }
    }
    freeifaddrs(list);
}

}  // namespace zolt
