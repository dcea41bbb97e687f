#pragma once

// What the suites that need wxWidgets' base but no display share: waiting on the event loop
// that consoletest_main.cpp starts, for what the code under test queues to the application.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>

namespace consoletest {

using namespace std::chrono_literals;

// Runs the event loop until pred() holds or timeout has passed. what names the awaited
// state: a time-out fails with "timed out after 5000 ms waiting for what".
testing::AssertionResult WaitFor(const std::string& what, const std::function<bool()>& pred,
                                 std::chrono::milliseconds timeout = 5s);

// Runs the event loop for the given time.
void Flush(std::chrono::milliseconds duration);

}  // namespace consoletest
