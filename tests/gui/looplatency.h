#pragma once

#include <gtest/gtest.h>
#include <wx/app.h>

#include <chrono>
#include <memory>
#include <optional>

#include "guitest.h"

namespace guitest {

// How long the event loop takes to run an event posted now: how long the GUI would keep
// a user waiting. Gives up after limit, adds a failure that says so and returns at least
// limit then.
inline std::chrono::milliseconds TimeToAnswer(std::chrono::milliseconds limit = 10s) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point posted = Clock::now();
    // Shared with the call, which may still come after a timeout.
    auto answered = std::make_shared<std::optional<Clock::time_point>>();
    wxTheApp->CallAfter([answered] { *answered = Clock::now(); });
    const testing::AssertionResult ran = WaitFor(
        "an event posted now to be run", [&] { return answered->has_value(); }, limit);
    if (!ran) ADD_FAILURE() << ran.message();
    return std::chrono::duration_cast<std::chrono::milliseconds>(answered->value_or(Clock::now()) -
                                                                 posted);
}

}  // namespace guitest
