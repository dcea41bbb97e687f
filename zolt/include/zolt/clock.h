#pragma once

#include <chrono>

namespace zolt {

// Where the engine reads the wall-clock time from; replaceable in tests. The engine's
// keep-alive and expiry rules use whole seconds of it; the loop uses the exact value to
// sleep until the next step is due.
class Clock {
public:
    virtual ~Clock() = default;
    virtual std::chrono::system_clock::time_point Now() const = 0;
};

// The system's wall clock.
class SystemClock : public Clock {
public:
    std::chrono::system_clock::time_point Now() const override {
        return std::chrono::system_clock::now();
    }
};

}  // namespace zolt
