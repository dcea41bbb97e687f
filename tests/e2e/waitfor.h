#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

// Asks pred() again every step until it holds or timeout has passed. what names the awaited
// state ("bob's chat window to be active"): a time-out fails with "timed out after 5000 ms
// waiting for bob's chat window to be active", which the caller's EXPECT_TRUE prints. The
// default allows for a machine busy with other tests and builds: a state that comes costs
// only its own time, one that never comes fails all the same.
template <typename Pred>
testing::AssertionResult WaitFor(const std::string& what, Pred pred,
                                 std::chrono::milliseconds timeout = std::chrono::seconds(15),
                                 std::chrono::milliseconds step = std::chrono::milliseconds(50)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (pred()) {
            return testing::AssertionSuccess();
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return testing::AssertionFailure()
                   << "timed out after " << timeout.count() << " ms waiting for " << what;
        }
        std::this_thread::sleep_for(step);
    }
}
