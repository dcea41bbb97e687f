#pragma once

#include <chrono>

#include "zolt/clock.h"

// A wall clock that runs speed times faster than real time from the moment it is made, so
// that keep-alive periods of a minute pass in seconds. Threads that schedule in its time ask
// for the real (steady) moment or span that stands for a span of its seconds.
class ScaledClock : public zolt::Clock {
public:
    explicit ScaledClock(int speed)
        : m_speed(speed),
          m_realStart(std::chrono::steady_clock::now()),
          m_shownStart(std::chrono::system_clock::now()) {}

    std::chrono::system_clock::time_point Now() const override {
        return m_shownStart + std::chrono::duration_cast<std::chrono::system_clock::duration>(
                                  (std::chrono::steady_clock::now() - m_realStart) * m_speed);
    }

    // The real span that seconds of this clock's time take.
    std::chrono::steady_clock::duration RealFor(double seconds) const {
        return std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(seconds / m_speed));
    }
    // The real moment at which seconds of this clock's time have passed since it was made.
    std::chrono::steady_clock::time_point RealAt(double seconds) const {
        return m_realStart + RealFor(seconds);
    }
    int Speed() const { return m_speed; }

private:
    const int m_speed;
    const std::chrono::steady_clock::time_point m_realStart;
    const std::chrono::system_clock::time_point m_shownStart;
};
