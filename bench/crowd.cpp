/*
 * Simulates many protocol peers on one thread: the constructor builds each member's datagrams and
 * random PING phases, then starts Run. Run polls the socket and a stop wakeup, reads a bounded
 * batch of datagrams, turns every INIT to all into delayed answers on a min-heap of due steps, and
 * sends everything due at once. PINGs reschedule themselves one period later; the counters are
 * atomics so Counts can read them from any thread.
 */
#include "crowd.h"

#include <netinet/in.h>
#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <optional>

#include "zolt/datagram.h"
#include "zolt/packet.h"
#include "zolt/status.h"

namespace {

using SteadyClock = std::chrono::steady_clock;

// Seconds between two keep-alive broadcasts of a peer (more than 60 s after the last).
const double kPingPeriod = 61;
// Datagrams taken from the socket before the answers due go out.
const int kMaxReceiveBatch = 256;

}  // namespace

Crowd::Crowd(Settings settings, const ScaledClock& clock)
    : m_settings(std::move(settings)),
      m_clock(clock),
      m_socket(m_settings.ns, m_settings.port),
      m_status(StatusDatagram(zolt::Status(zolt::Status::Available, "in the crowd"))),
      m_ping(PingDatagram()),
      m_random(m_settings.seed) {
    // Member i answers with the name peer-(i+1), so the first is peer-1.
    for (size_t i = 0; i < m_settings.members.size(); ++i) {
        m_memberOf.emplace(m_settings.members[i], i);
        m_inits.push_back(InitDatagram("peer-" + std::to_string(i + 1)));
    }
    SchedulePings();
    m_thread = std::thread(&Crowd::Run, this);
}

Crowd::~Crowd() {
    // Wakes the poll in Run, which then returns so that join can finish.
    m_stop.Signal();
    m_thread.join();
}

Crowd::Totals Crowd::Counts() const {
    return Totals{m_announcements.load(), m_asks.load(),         m_answers.load(),
                  m_pings.load(),         m_sendFailures.load(), m_lastSendError.load()};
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
        pollfd fds[2] = {{m_socket.Descriptor(), POLLIN, 0}, {m_stop.fd(), POLLIN, 0}};
        // Waits until the earliest due step, or forever when none; an interrupted poll just loops
        // again.
        if (poll(fds, 2, MillisecondsUntilDue()) < 0 && errno != EINTR) {
            return;
        }
        // Stop wins over pending datagrams and due steps.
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
    // Rounded up so poll never wakes before the step is due; a past step gives 0, and a wait too
    // long for int is clamped.
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(m_due.top().when - SteadyClock::now());
    return static_cast<int>(std::clamp<long long>(left.count(), 0, INT_MAX));
}

void Crowd::ReceiveWaiting() {
    unsigned char buf[zolt::kMaxDatagramSize];
    // Bounded so that a flood of INITs cannot keep due answers and PINGs from going out.
    for (int i = 0; i < kMaxReceiveBatch; ++i) {
        const std::optional<CrowdSocket::Received> got = m_socket.Receive(buf, sizeof buf);
        if (!got) {
            return;
        }
        if (!got->truncated) {
            Handle(buf, got->size, got->from, got->to);
        }
    }
}

void Crowd::Handle(const unsigned char* datagram, size_t size, const SockAddr& from,
                   zolt::HostId to) {
    // Only valid INITs to all from outside the crowd count; members' own datagrams would make them
    // answer each other.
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
    std::vector<CrowdSocket::Outgoing> burst;
    while (!m_due.empty() && m_due.top().when <= now) {
        Due due = m_due.top();
        m_due.pop();
        const zolt::HostId member = m_settings.members[due.member];
        if (due.ping) {
            burst.push_back({&m_ping, SockAddr(m_settings.broadcast, m_settings.port), member});
            // Moved on from its own due time, not from now, so each member keeps its phase.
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

void Crowd::SendBurst(const std::vector<CrowdSocket::Outgoing>& burst) {
    const CrowdSocket::SendResult result = m_socket.Send(burst);
    // A refused datagram is counted, not resent.
    if (result.refused != 0) {
        m_lastSendError = result.lastError;
        m_sendFailures += result.refused;
    }
}
