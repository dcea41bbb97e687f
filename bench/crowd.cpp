#include "crowd.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include "testnetwork.h"
#include "zolt/datagram.h"
#include "zolt/packet.h"
#include "zolt/rawpacket.h"
#include "zolt/status.h"

namespace {

using SteadyClock = std::chrono::steady_clock;

// INIT payload: the name in a 32-byte field, then a 256-byte key field of zeros.
const size_t kInitPayloadSize = 288;
const size_t kInitNameSize = 32;
// Seconds between two keep-alive broadcasts of a peer (more than 60 s after the last).
const double kPingPeriod = 61;
// Any address but 0 frames a datagram for one peer, without FLAG_ALL.
const zolt::HostId kOnePeer = 1;
// Datagrams taken from the socket before the answers due go out.
const int kMaxReceiveBatch = 256;
// The crowd stands for many hosts with a socket buffer each: it must not lose asks itself,
// nor wait for room while it sends a burst.
const int kSocketBufferBytes = 8 << 20;
// Messages one sendmmsg call takes at most.
const size_t kMaxMessagesPerCall = UIO_MAXIOV;

std::vector<unsigned char> BytesOf(const zolt::RawPacket& packet) {
    return std::vector<unsigned char>(packet.Raw(), packet.Raw() + packet.Size());
}

std::vector<unsigned char> InitOf(const std::string& name) {
    unsigned char payload[kInitPayloadSize] = {};
    std::memcpy(payload, name.data(), std::min(name.size(), kInitNameSize));
    return BytesOf(*zolt::FrameRaw(zolt::PACKET_INIT, payload, sizeof payload, kOnePeer));
}

// Room for one IP_PKTINFO control message, aligned as a control header must be.
union PktinfoControl {
    cmsghdr header;
    unsigned char bytes[CMSG_SPACE(sizeof(in_pktinfo))];
};

// Points message at control, filled with the source address the datagram leaves from.
void SetSource(msghdr& message, PktinfoControl& control, zolt::HostId source) {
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

Crowd::Crowd(Settings settings, const ScaledClock& clock)
    : m_settings(std::move(settings)),
      m_clock(clock),
      m_status(BytesOf(
          *zolt::FramePacket(zolt::Status(zolt::Status::Available, "in the crowd"), kOnePeer))),
      m_ping(BytesOf(*zolt::FrameRaw(zolt::PACKET_PING, nullptr, 0, 0))),
      m_random(m_settings.seed) {
    for (size_t i = 0; i < m_settings.members.size(); ++i) {
        m_memberOf.emplace(m_settings.members[i], i);
        m_inits.push_back(InitOf("peer-" + std::to_string(i + 1)));
    }
    OpenSocket();
    SchedulePings();
    m_thread = std::thread(&Crowd::Run, this);
}

Crowd::~Crowd() {
    m_stop.Signal();
    m_thread.join();
}

Crowd::Totals Crowd::Counts() const {
    return Totals{m_announcements.load(), m_asks.load(),         m_answers.load(),
                  m_pings.load(),         m_sendFailures.load(), m_lastSendError.load()};
}

void Crowd::OpenSocket() {
    m_socket = OpenSocketIn(m_settings.ns, m_settings.port);
    const int enable = 1;
    // The destination of each INIT tells a broadcast from an ask addressed to one member.
    m_socket->SetOpt(IPPROTO_IP, IP_PKTINFO, &enable, sizeof enable);
    m_socket->SetOpt(SOL_SOCKET, SO_BROADCAST, &enable, sizeof enable);
    m_socket->SetOpt(SOL_SOCKET, SO_RCVBUFFORCE, &kSocketBufferBytes, sizeof kSocketBufferBytes);
    m_socket->SetOpt(SOL_SOCKET, SO_SNDBUFFORCE, &kSocketBufferBytes, sizeof kSocketBufferBytes);
}

void Crowd::SchedulePings() {
    // Peers started at different moments: each one's next PING is anywhere in a period.
    std::uniform_real_distribution<double> phase(0, kPingPeriod);
    for (size_t i = 0; i < m_settings.members.size(); ++i) {
        m_due.push(Due{m_clock.RealAt(phase(m_random)), i, true, SockAddr()});
    }
}

void Crowd::Run() {
    for (;;) {
        pollfd fds[2] = {{m_socket->sock(), POLLIN, 0}, {m_stop.fd(), POLLIN, 0}};
        if (poll(fds, 2, MillisecondsUntilDue()) < 0 && errno != EINTR) {
            return;
        }
        if (fds[1].revents & POLLIN) {
            return;
        }
        if (fds[0].revents & POLLIN) {
            ReceiveWaiting();
        }
        SendDue();
    }
}

int Crowd::MillisecondsUntilDue() const {
    if (m_due.empty()) {
        return -1;
    }
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(m_due.top().when - SteadyClock::now());
    return static_cast<int>(std::clamp<long long>(left.count(), 0, INT_MAX));
}

void Crowd::ReceiveWaiting() {
    unsigned char buf[zolt::kMaxDatagramSize];
    for (int i = 0; i < kMaxReceiveBatch; ++i) {
        sockaddr_in source{};
        iovec vector{buf, sizeof buf};
        PktinfoControl control{};
        msghdr message{};
        message.msg_name = &source;
        message.msg_namelen = sizeof source;
        message.msg_iov = &vector;
        message.msg_iovlen = 1;
        message.msg_control = control.bytes;
        message.msg_controllen = sizeof control.bytes;
        const ssize_t got = recvmsg(m_socket->sock(), &message, MSG_DONTWAIT);
        if (got < 0) {
            return;
        }
        if ((message.msg_flags & MSG_TRUNC) == 0) {
            Handle(buf, static_cast<size_t>(got), SockAddr(source), DestinationOf(message));
        }
    }
}

void Crowd::Handle(const unsigned char* datagram, size_t size, const SockAddr& from,
                   zolt::HostId to) {
    if (!zolt::IsValidDatagram(datagram, size) ||
        zolt::PacketTypeOf(datagram) != zolt::PACKET_INIT ||
        (zolt::PacketFlagsOf(datagram) & zolt::FLAG_ALL) == 0 ||
        m_memberOf.count(from.GetAddr()) != 0) {
        return;
    }
    const auto addressed = m_memberOf.find(to);
    if (addressed != m_memberOf.end()) {
        ++m_asks;
        ScheduleAnswer(addressed->second, from);
    } else if (to == m_settings.broadcast || to == INADDR_BROADCAST) {
        ++m_announcements;
        for (size_t i = 0; i < m_settings.members.size(); ++i) {
            ScheduleAnswer(i, from);
        }
    }
}

void Crowd::ScheduleAnswer(size_t member, const SockAddr& to) {
    std::uniform_int_distribution<long long> delay(0, m_settings.maxDelay.count());
    const auto when = SteadyClock::now() + std::chrono::microseconds(delay(m_random));
    m_due.push(Due{when, member, false, to});
}

void Crowd::SendDue() {
    const auto now = SteadyClock::now();
    std::vector<Outgoing> burst;
    while (!m_due.empty() && m_due.top().when <= now) {
        Due due = m_due.top();
        m_due.pop();
        const zolt::HostId member = m_settings.members[due.member];
        if (due.ping) {
            burst.push_back({&m_ping, SockAddr(m_settings.broadcast, m_settings.port), member});
            due.when += m_clock.RealFor(kPingPeriod);
            m_due.push(due);
            ++m_pings;
        } else {
            burst.push_back({&m_inits[due.member], due.to, member});
            burst.push_back({&m_status, due.to, member});
            ++m_answers;
        }
    }
    if (!burst.empty()) {
        SendBurst(burst);
    }
}

void Crowd::SendBurst(const std::vector<Outgoing>& burst) {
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
    size_t next = 0;
    while (next < messages.size()) {
        const size_t count = std::min(messages.size() - next, kMaxMessagesPerCall);
        const int sent =
            sendmmsg(m_socket->sock(), &messages[next], static_cast<unsigned>(count), 0);
        if (sent > 0) {
            next += static_cast<size_t>(sent);
        } else if (sent < 0 && errno == EINTR) {
            continue;
        } else {
            // The first message of the rest was refused: count it and go on with the others.
            m_lastSendError = sent < 0 ? errno : EIO;
            ++m_sendFailures;
            ++next;
        }
    }
}
