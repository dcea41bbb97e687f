#pragma once

#include <algorithm>
#include <chrono>

namespace vemba {

// How many windows messages from strangers may open by themselves: perMinute a minute, and
// no more than that at once, so that a flood of senders that never announced themselves
// cannot cover the screen with windows.
class WindowBudget {
public:
    typedef std::chrono::steady_clock Clock;

    explicit WindowBudget(int perMinute) : m_perMinute(perMinute), m_tokens(perMinute) {}

    // True, and one window spent, when one may open now.
    bool Take(Clock::time_point now) {
        const double minutes = std::chrono::duration<double>(now - m_last).count() / 60.0;
        if (m_started && minutes > 0) {
            m_tokens = std::min<double>(m_perMinute, m_tokens + minutes * m_perMinute);
        }
        m_started = true;
        m_last = now;
        if (m_tokens < 1) {
            return false;
        }
        m_tokens -= 1;
        return true;
    }

private:
    int m_perMinute;
    double m_tokens;
    bool m_started = false;
    Clock::time_point m_last;
};

}  // namespace vemba
