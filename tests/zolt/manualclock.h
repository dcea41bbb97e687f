#pragma once

#include <atomic>
#include <chrono>
#include <ctime>

#include "zolt/clock.h"

// A clock that stands still until a test moves it, to the microsecond. Read by the loop's
// thread, moved by the test's thread: the time is atomic.
class ManualClock : public zolt::Clock {
public:
    explicit ManualClock(time_t start) : m_micros(start * kMicros) {}

    std::chrono::system_clock::time_point Now() const override {
        return std::chrono::system_clock::time_point(
            std::chrono::duration_cast<std::chrono::system_clock::duration>(
                std::chrono::microseconds(m_micros.load())));
    }
    // Moves with the wall clock above, from the same count.
    std::chrono::steady_clock::time_point Steady() const override {
        return std::chrono::steady_clock::time_point(
            std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                std::chrono::microseconds(m_micros.load())));
    }
    void Set(time_t seconds) { m_micros = seconds * kMicros; }
    void Advance(time_t seconds) { m_micros += seconds * kMicros; }
    void AdvanceMilliseconds(long long ms) { m_micros += ms * 1000; }
    time_t Seconds() const { return static_cast<time_t>(m_micros.load() / kMicros); }

private:
    static constexpr long long kMicros = 1000000;
    std::atomic<long long> m_micros;
};
