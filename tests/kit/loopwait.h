#pragma once

// Waiting on the event loop for what the code under test queues to the application: shared
// by the suites with a display (tests/gui) and those without (consoletest_main.cpp).
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>

namespace loopwait {

using namespace std::chrono_literals;

// Runs the event loop until pred() holds or timeout has passed. what names the awaited
// state ("the window to be shown"): a time-out fails with "timed out after 5000 ms waiting
// for the window to be shown", which the caller's EXPECT_TRUE or ASSERT_TRUE prints.
testing::AssertionResult WaitFor(const std::string& what, const std::function<bool()>& pred,
                                 std::chrono::milliseconds timeout = 5s);

// Runs the event loop (events, idle handlers, deferred deletions) for the given time.
void Flush(std::chrono::milliseconds duration = 100ms);

}  // namespace loopwait
