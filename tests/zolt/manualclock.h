#pragma once

#include <atomic>
#include <chrono>
#include <ctime>

#include "zolt/clock.h"

// A clock that stands still until a test moves it. Read by the loop's thread, moved by the
// test's thread: the time is atomic.
class ManualClock : public zolt::Clock {
public:
    explicit ManualClock(time_t start) : m_seconds(start) {}

    std::chrono::system_clock::time_point Now() const override {
        return std::chrono::system_clock::from_time_t(m_seconds.load());
    }
    void Set(time_t seconds) { m_seconds = seconds; }
    void Advance(time_t seconds) { m_seconds += seconds; }
    time_t Seconds() const { return m_seconds; }

private:
    std::atomic<time_t> m_seconds;
};
