#pragma once

#include <wx/timer.h>

#include <algorithm>

#include "guiloopfigures.h"

namespace guibench {

// The longest gap between ticks of a 10 ms timer: how long the GUI could not react.
class StallMeter : public wxTimer {
public:
    StallMeter() : m_last(Clock::now()) { Start(10); }
    void Notify() override {
        const auto now = Clock::now();
        m_longest = std::max(m_longest, now - m_last);
        m_last = now;
    }
    double LongestMs() const { return Seconds(m_longest) * 1e3; }

private:
    Clock::time_point m_last;
    Clock::duration m_longest{};
};

}  // namespace guibench
