#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

// Asks pred every millisecond until it holds. what names the awaited state ("all 20 lines to
// be stored"): a time-out fails with "timed out after 10000 ms waiting for all 20 lines to be
// stored", which the caller's ASSERT_TRUE or EXPECT_TRUE prints.
inline testing::AssertionResult WaitUntil(
    const std::string& what, const std::function<bool()>& pred,
    std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!pred()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return testing::AssertionFailure()
                   << "timed out after " << timeout.count() << " ms waiting for " << what;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return testing::AssertionSuccess();
}
