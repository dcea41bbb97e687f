#pragma once

#include <chrono>

namespace zolt {

// Where the engine reads the time from; replaceable in tests. The engine's keep-alive and
// expiry rules use whole seconds of the wall clock; the loop uses the exact value to sleep
// until the next step is due. Retries of chat lines count on the steady clock, which a
// change of the system time does not move.
class Clock {
public:
    virtual ~Clock() = default;
    virtual std::chrono::system_clock::time_point Now() const = 0;
    virtual std::chrono::steady_clock::time_point Steady() const {
        return std::chrono::steady_clock::now();
    }
};

// The system's wall clock.
class SystemClock : public Clock {
public:
    std::chrono::system_clock::time_point Now() const override {
        return std::chrono::system_clock::now();
    }
};

}  // namespace zolt
