/*
 * Allow first prunes asks older than the per-host period, then refuses a host still remembered,
 * then counts the history's asks inside the last second against the global limit. An accepted ask
 * goes into both the per-host map and the oldest-first history, which prune keeps in step.
 */
#include "asklimiter.h"

namespace zolt {

AskLimiter::AskLimiter(std::chrono::seconds perHost, int perSecond)
    : m_perHost(perHost), m_perSecond(perSecond) {}

bool AskLimiter::Allow(HostId host, TimePoint now) {
    prune(now);
    const auto asked = m_lastAsked.find(host);
    if (asked != m_lastAsked.end() && within(asked->second, now, m_perHost)) {
        return false;
    }
    int lastSecond = 0;
    // Walking from the newest, the count stops at the first ask a second or more old, or one
    // stamped after now because the clock went back.
    for (auto it = m_history.rbegin(); it != m_history.rend(); ++it) {
        if (!within(it->first, now, std::chrono::seconds(1))) {
            break;
        }
        ++lastSecond;
    }
    if (lastSecond >= m_perSecond) {
        return false;
    }
    m_lastAsked[host] = now;
    m_history.emplace_back(now, host);
    return true;
}

bool AskLimiter::within(TimePoint then, TimePoint now, std::chrono::seconds span) const {
    return then <= now && now - then < span;
}

void AskLimiter::prune(TimePoint now) {
    while (!m_history.empty() && !within(m_history.front().first, now, m_perHost)) {
        const auto& oldest = m_history.front();
        const auto asked = m_lastAsked.find(oldest.second);
        if (asked != m_lastAsked.end() && asked->second == oldest.first) {
            m_lastAsked.erase(asked);
        }
        m_history.pop_front();
    }
}

}  // namespace zolt
