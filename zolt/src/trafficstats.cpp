/*
 * Counts one run's traffic. Received totals every datagram and creates or refreshes a Sender
 * entry, up to m_maxSenders entries; senders silent longer than PingTimeout are pruned at most
 * once a second to make room. Presence and Asked only update senders already known. Sent keeps
 * each address's last error in a second bounded map. Find, LastSend and FillCounts only read.
 */
#include "trafficstats.h"

namespace zolt {

uint64_t TypeCounts::Total() const {
    uint64_t total = 0;
    for (const uint64_t count : Count) {
        total += count;
    }
    return total;
}

TrafficStats::TrafficStats(size_t maxSenders) : m_maxSenders(maxSenders) {}

void TrafficStats::Start(time_t now) {
    *this = TrafficStats(m_maxSenders);
    m_started = now;
}

void TrafficStats::Received(HostId from, unsigned type, time_t now) {
    m_in.Add(type);
    m_lastHeardAny = now;
    // Null when the table is full; the datagram still counts in the totals.
    Sender* sender = senderFor(from, now);
    if (sender != nullptr) {
        sender->LastHeard = now;
        ++sender->Datagrams;
    }
}

void TrafficStats::Presence(HostId from, int presence) {
    const auto found = m_senders.find(from);
    if (found != m_senders.end()) {
        found->second.Presence = presence;
    }
}

void TrafficStats::Sent(unsigned type, HostId address, int error) {
    m_out.Add(type);
    m_sendFailures += error != 0 ? 1 : 0;
    // A new address on a full map clears it entirely: with a limit of 3 and results for A, B and
    // C, a send to D leaves only D.
    if (m_sendResults.size() >= m_maxSenders && m_sendResults.count(address) == 0) {
        m_sendResults.clear();
    }
    m_sendResults[address] = error;
}

void TrafficStats::Asked(HostId host, time_t now) {
    const auto found = m_senders.find(host);
    if (found != m_senders.end()) {
        found->second.LastAsked = now;
    }
}

const TrafficStats::Sender* TrafficStats::Find(HostId host) const {
    const auto found = m_senders.find(host);
    return found == m_senders.end() ? nullptr : &found->second;
}

TrafficStats::SendResult TrafficStats::LastSend(HostId address) const {
    const auto found = m_sendResults.find(address);
    // Sent false means no send to this address was recorded since the last clear.
    return found == m_sendResults.end() ? SendResult{false, 0} : SendResult{true, found->second};
}

void TrafficStats::FillCounts(Diagnostics& snapshot) const {
    snapshot.RunStarted = m_started;
    snapshot.LastHeardAny = m_lastHeardAny;
    snapshot.In = m_in;
    snapshot.Out = m_out;
    snapshot.SendFailures = m_sendFailures;
    snapshot.Invalid = m_invalid;
}

TrafficStats::Sender* TrafficStats::senderFor(HostId host, time_t now) {
    auto found = m_senders.find(host);
    if (found != m_senders.end()) {
        return &found->second;
    }
    if (m_senders.size() >= m_maxSenders) {
        forgetSilent(now);
        if (m_senders.size() >= m_maxSenders) {
            return nullptr;  // a crowd of fresh senders: the newest go uncounted
        }
    }
    // LastAsked 0 means never asked; Datagrams starts at 0 and Received raises it to 1.
    return &m_senders.emplace(host, Sender{now, now, 0, 0, 0}).first->second;
}

void TrafficStats::forgetSilent(time_t now) {
    // At most once a second, so that a flood of new senders costs no scan per datagram.
    if (now == m_lastPrune) {
        return;
    }
    m_lastPrune = now;
    for (auto it = m_senders.begin(); it != m_senders.end();) {
        // Strictly older: a sender heard at t survives through t+PingTimeout and is dropped from
        // t+PingTimeout+1.
        it = it->second.LastHeard + PingTimeout < now ? m_senders.erase(it) : std::next(it);
    }
}

}  // namespace zolt
