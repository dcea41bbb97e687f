#pragma once

#include <gtest/gtest.h>
#include <wx/app.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

// Runs what other threads posted to the GUI thread (wxEvtHandler::CallAfter) until pred()
// holds. what names the awaited state: a time-out fails with "timed out after 10000 ms
// waiting for <what>". Needs the toolkit initialised (wxInitializer), not a display.
inline testing::AssertionResult RunPostedUntil(
    const std::string& what, const std::function<bool()>& pred,
    std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // The application object of these tests is a console one: wxTheApp would name a GUI
        // one.
        if (wxAppConsole* app = wxAppConsole::GetInstance()) app->ProcessPendingEvents();
        if (pred()) return testing::AssertionSuccess();
        if (std::chrono::steady_clock::now() >= deadline) {
            return testing::AssertionFailure()
                   << "timed out after " << timeout.count() << " ms waiting for " << what;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}
