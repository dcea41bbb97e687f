/*
 * Thin wrappers over the POSIX IPv4 UDP socket calls. SockAddr holds a sockaddr_in in network byte
 * order and converts on every get and set, so callers work in host order. Its static Host and IP
 * helpers fall back to the text they were given when a lookup fails. SockUDP owns one descriptor:
 * Open must come before Bind and any I/O, and every failing call throws SockException carrying
 * errno. Both RecvFrom overloads go through receive(); RecvMany reads a batch without waiting.
 */
#include <arpa/inet.h>
#include <errno.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "zolt/socket.h"

namespace {

// errno right after a failed call, the system's socket error.
int get_socket_error() {
    return errno;
}

// Marked noreturn so the callers' error branches need no return value after the call.
[[noreturn]] void ThrowSocketError(const char* operation) {
    throw SockException(operation, get_socket_error());
}

}  // namespace

bool zolt::ParseIPv4(const char* text, in_addr* addr) noexcept {
    const in_addr_t value = inet_addr(text);
    // inet_addr gives INADDR_NONE both on a parse error and for the broadcast address itself, so
    // only the literal broadcast text is let through.
    if (value == INADDR_NONE && std::strcmp(text, "255.255.255.255") != 0) {
        return false;
    }
    // On failure addr is left untouched.
    addr->s_addr = value;
    return true;
}

SockAddr::SockAddr() {
    std::memset(&m_addr, 0, sizeof m_addr);
    m_addr.sin_family = AF_INET;
}

// addr is in host order: 0x7F000001 is stored through htonl and reads back as 127.0.0.1.
SockAddr::SockAddr(unsigned int addr, unsigned short port) : SockAddr() {
    SetAddr(addr);
    SetPort(port);
}

SockAddr::SockAddr(const std::string& ip, unsigned short port) : SockAddr() {
    SetIP(ip);
    SetPort(port);
}

SockAddr::SockAddr(const sockaddr_in& addr) : m_addr(addr) {}

unsigned int SockAddr::GetAddr() const {
    return ntohl(m_addr.sin_addr.s_addr);
}

void SockAddr::SetAddr(unsigned int addr) {
    m_addr.sin_addr.s_addr = htonl(addr);
}

unsigned short SockAddr::GetPort() const {
    return ntohs(m_addr.sin_port);
}

void SockAddr::SetPort(unsigned short port) {
    m_addr.sin_port = htons(port);
}

std::string SockAddr::GetIP() const {
    char text[INET_ADDRSTRLEN] = {};
    // The zeroed buffer makes the result an empty string if inet_ntop fails.
    inet_ntop(AF_INET, &m_addr.sin_addr, text, sizeof text);
    return text;
}

void SockAddr::SetIP(const std::string& ip) {
    in_addr parsed{};
    m_addr.sin_addr.s_addr = zolt::ParseIPv4(ip.c_str(), &parsed) ? parsed.s_addr : 0;
}

std::string SockAddr::Host(const std::string& ip) {
    SockAddr addr(ip, 0);
    char name[NI_MAXHOST] = {};
    // NI_NAMEREQD makes the lookup fail when no name exists, instead of returning the numeric
    // form, so the caller gets ip back unchanged.
    if (getnameinfo(reinterpret_cast<const sockaddr*>(addr.addr()), sizeof(sockaddr_in), name,
                    sizeof name, nullptr, 0, NI_NAMEREQD) != 0) {
        return ip;
    }
    return name;
}

std::string SockAddr::IP(const std::string& host) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo* found = nullptr;
    // Only IPv4 answers are asked for; on failure the host text is returned as it came.
    if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) {
        return host;
    }
    // Only the first answer is used, and it is copied before freeaddrinfo releases the list.
    SockAddr first(*reinterpret_cast<const sockaddr_in*>(found->ai_addr));
    freeaddrinfo(found);
    return first.GetIP();
}

// Delegating, so that the destructor closes the descriptor when Bind throws.
SockUDP::SockUDP(unsigned short port) : SockUDP() {
    Open();
    Bind(port);
}

SockUDP::~SockUDP() {
    // Close errors are ignored here, because a destructor must not throw.
    if (IsOpened()) {
        close(m_sock);
    }
}

void SockUDP::Open() {
    // SOCK_CLOEXEC keeps the descriptor out of programs started through exec.
    const int sock = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (sock == -1) {
        ThrowSocketError("SockUDP::Create");
    }
    m_sock = sock;
}

void SockUDP::Close() {
    // Forgotten before close() reports: a failed close has released the number all the same,
    // and closing it again later could hit a file opened since under that number.
    const int sock = m_sock;
    m_sock = -1;
    if (close(sock) == -1) {
        ThrowSocketError("SockUDP::Destroy");
    }
}

void SockUDP::Bind(unsigned short port) {
    // INADDR_ANY binds on every local interface.
    SockAddr any(INADDR_ANY, port);
    if (bind(m_sock, reinterpret_cast<const sockaddr*>(any.addr()), sizeof(sockaddr_in)) == -1) {
        ThrowSocketError("SockUDP::Bind");
    }
}

int SockUDP::RecvFrom(unsigned char* buf, size_t len, SockAddr& from) {
    bool truncated = false;
    // The blocking overload discards the truncation flag.
    return receive(buf, len, from, truncated, 0);
}

int SockUDP::RecvFrom(unsigned char* buf, size_t len, SockAddr& from, bool& truncated) {
    return receive(buf, len, from, truncated, MSG_DONTWAIT);
}

int SockUDP::receive(unsigned char* buf, size_t len, SockAddr& from, bool& truncated, int flags) {
    sockaddr_in source{};
    iovec vec{buf, len};
    msghdr msg{};
    msg.msg_name = &source;
    msg.msg_namelen = sizeof source;
    msg.msg_iov = &vec;
    msg.msg_iovlen = 1;
    const ssize_t got = recvmsg(m_sock, &msg, flags);
    if (got == -1) {
        // EAGAIN counts as "nothing yet" only for the non-blocking call. The blocking call throws
        // on every error.
        if ((flags & MSG_DONTWAIT) && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return -1;
        }
        ThrowSocketError("SockUDP::RecvFrom");
    }
    from.from(&source);
    // MSG_TRUNC means the datagram was longer than len and its tail was dropped; got counts only
    // the bytes stored.
    truncated = (msg.msg_flags & MSG_TRUNC) != 0;
    return static_cast<int>(got);
}

int SockUDP::RecvMany(mmsghdr* messages, unsigned int count) {
    // The caller prepares each mmsghdr's buffers and name fields. The result is the number filled,
    // and 0 when nothing is waiting.
    const int got = recvmmsg(m_sock, messages, count, MSG_DONTWAIT, nullptr);
    if (got == -1) {
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            return 0;
        }
        ThrowSocketError("SockUDP::RecvFrom");
    }
    return got;
}

int SockUDP::SendTo(const unsigned char* buf, size_t len, const SockAddr& to) {
    const ssize_t sent = sendto(m_sock, buf, len, 0, reinterpret_cast<const sockaddr*>(to.addr()),
                                sizeof(sockaddr_in));
    if (sent == -1) {
        ThrowSocketError("SockUDP::SendTo");
    }
    return static_cast<int>(sent);
}

void SockUDP::SetOpt(int level, int name, const void* value, socklen_t len) {
    if (setsockopt(m_sock, level, name, value, len) == -1) {
        ThrowSocketError("SockUDP::SetOpt");
    }
}

void SockUDP::GetOpt(int level, int name, void* value, socklen_t* len) {
    if (getsockopt(m_sock, level, name, value, len) == -1) {
        ThrowSocketError("SockUDP::GetOpt");
    }
}

bool SockUDP::IsDataAvailable(int timeout) {
    // ppoll rather than select: microsecond limits and no bound on the descriptor's number.
    pollfd entry{m_sock, POLLIN, 0};
    // timeout is in microseconds: 2500000 gives 2 s and 500000000 ns. A negative value waits
    // without limit, and 0 returns at once.
    timespec limit{timeout / 1000000, (timeout % 1000000) * 1000L};
    // An error or hangup without POLLIN gives false.
    return ppoll(&entry, 1, timeout < 0 ? nullptr : &limit, nullptr) > 0 &&
           (entry.revents & POLLIN) != 0;
}
