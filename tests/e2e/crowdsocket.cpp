/*
 * Wraps one UDP socket, opened in a namespace, so that it can send and receive as many hosts. Send
 * builds every message header up front, each with its own IP_PKTINFO source address, and hands
 * them to sendmmsg in chunks. Receive reads one datagram without blocking. It recovers the address
 * the datagram was sent to from the same kind of control message, which the constructor enables.
 * Wait lets a caller block until Receive has something to return.
 */
#include "crowdsocket.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "testnetwork.h"

namespace {

// Room for many hosts' datagrams: neither asks nor a burst may be lost in our own buffers.
const int kSocketBufferBytes = 8 << 20;
// Messages one sendmmsg call takes at most.
const size_t kMaxMessagesPerCall = UIO_MAXIOV;

// Room for one IP_PKTINFO control message, aligned as a control header must be.
union PktinfoControl {
    // The cmsghdr member gives the byte buffer the alignment that CMSG_FIRSTHDR expects.
    cmsghdr header;
    unsigned char bytes[CMSG_SPACE(sizeof(in_pktinfo))];
};

// Points message at control, filled with the source address the datagram leaves from.
void SetSource(msghdr& message, PktinfoControl& control, zolt::HostId source) {
    // Zeroing leaves ipi_ifindex at 0, so routing picks the outgoing interface; only ipi_spec_dst
    // chooses the source address.
    std::memset(&control, 0, sizeof control);
    message.msg_control = control.bytes;
    message.msg_controllen = sizeof control.bytes;
    cmsghdr* header = CMSG_FIRSTHDR(&message);
    header->cmsg_level = IPPROTO_IP;
    header->cmsg_type = IP_PKTINFO;
    header->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
    in_pktinfo info{};
    info.ipi_spec_dst.s_addr = htonl(source);
    std::memcpy(CMSG_DATA(header), &info, sizeof info);
}

// The destination address of a received datagram, from its IP_PKTINFO; 0 when missing.
zolt::HostId DestinationOf(msghdr& message) {
    for (cmsghdr* header = CMSG_FIRSTHDR(&message); header != nullptr;
         header = CMSG_NXTHDR(&message, header)) {
        if (header->cmsg_level == IPPROTO_IP && header->cmsg_type == IP_PKTINFO) {
            in_pktinfo info{};
            std::memcpy(&info, CMSG_DATA(header), sizeof info);
            return ntohl(info.ipi_addr.s_addr);
        }
    }
    return 0;
}

}  // namespace

CrowdSocket::CrowdSocket(const std::string& ns, unsigned short port)
    : m_socket(OpenSocketIn(ns, port)) {
    const int enable = 1;
    m_socket->SetOpt(IPPROTO_IP, IP_PKTINFO, &enable, sizeof enable);
    m_socket->SetOpt(SOL_SOCKET, SO_BROADCAST, &enable, sizeof enable);
    // The FORCE variants can exceed the system's buffer maximums and need CAP_NET_ADMIN.
    m_socket->SetOpt(SOL_SOCKET, SO_RCVBUFFORCE, &kSocketBufferBytes, sizeof kSocketBufferBytes);
    m_socket->SetOpt(SOL_SOCKET, SO_SNDBUFFORCE, &kSocketBufferBytes, sizeof kSocketBufferBytes);
}

CrowdSocket::SendResult CrowdSocket::Send(const std::vector<Outgoing>& burst) {
    // All arrays are sized before the loop and never resized, so the pointers stored in each
    // message stay valid.
    std::vector<mmsghdr> messages(burst.size());
    std::vector<iovec> vectors(burst.size());
    std::vector<sockaddr_in> targets(burst.size());
    std::vector<PktinfoControl> controls(burst.size());
    for (size_t i = 0; i < burst.size(); ++i) {
        const Outgoing& out = burst[i];
        vectors[i] = iovec{const_cast<unsigned char*>(out.datagram->data()), out.datagram->size()};
        out.to.to(&targets[i]);
        msghdr& message = messages[i].msg_hdr;
        message.msg_name = &targets[i];
        message.msg_namelen = sizeof targets[i];
        message.msg_iov = &vectors[i];
        message.msg_iovlen = 1;
        SetSource(message, controls[i], out.from);
    }
    SendResult result;
    size_t next = 0;
    while (next < messages.size()) {
        // sendmmsg may send fewer messages than asked, so the loop resumes at the first unsent
        // one. For example, 2500 datagrams with UIO_MAXIOV at 1024 take calls of 1024, 1024 and
        // 452 when all go through.
        const size_t count = std::min(messages.size() - next, kMaxMessagesPerCall);
        const int sent =
            sendmmsg(m_socket->sock(), &messages[next], static_cast<unsigned>(count), 0);
        if (sent > 0) {
            next += static_cast<size_t>(sent);
            result.sent += static_cast<size_t>(sent);
        } else if (sent < 0 && errno == EINTR) {
            continue;
        } else {
            // The first message of the rest was refused: count it and go on with the others.
            result.lastError = sent < 0 ? errno : EIO;
            ++result.refused;
            ++next;
        }
    }
    return result;
}

std::optional<CrowdSocket::Received> CrowdSocket::Receive(unsigned char* buffer, size_t size) {
    sockaddr_in source{};
    iovec vector{buffer, size};
    PktinfoControl control{};
    msghdr message{};
    message.msg_name = &source;
    message.msg_namelen = sizeof source;
    message.msg_iov = &vector;
    message.msg_iovlen = 1;
    message.msg_control = control.bytes;
    message.msg_controllen = sizeof control.bytes;
    // MSG_TRUNC makes recvmsg return the datagram's full length, hence the min with size below.
    // MSG_DONTWAIT turns an empty queue into nullopt.
    const ssize_t got = recvmsg(m_socket->sock(), &message, MSG_DONTWAIT | MSG_TRUNC);
    if (got < 0) {
        return std::nullopt;
    }
    const bool truncated = (message.msg_flags & MSG_TRUNC) != 0;
    return Received{std::min(static_cast<size_t>(got), size), truncated, SockAddr(source),
                    DestinationOf(message)};
}

bool CrowdSocket::Wait(int timeoutMs) {
    pollfd fd{m_socket->sock(), POLLIN, 0};
    // A timeout, a poll error, or only POLLERR or POLLHUP without POLLIN all give false.
    return poll(&fd, 1, timeoutMs) > 0 && (fd.revents & POLLIN) != 0;
}
