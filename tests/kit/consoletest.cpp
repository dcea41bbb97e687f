/*
 * Runs rounds of the active event loop until a predicate holds or a deadline passes, dispatching
 * native events for up to 5 ms, then queued events and idle handlers.
 */
#include "consoletest.h"

#include <wx/app.h>
#include <wx/evtloop.h>

namespace consoletest {

namespace {

// One round of the loop: waits a few milliseconds for its wake-up, then runs what was queued.
void spinOnce() {
    // Needs an active loop, which consoletest_main.cpp sets before the tests run.
    wxEventLoopBase* loop = wxEventLoopBase::GetActive();
    loop->DispatchTimeout(5);
    loop->Yield(true);
    loop->ProcessIdle();
}

bool spinUntil(const std::function<bool()>& pred, std::chrono::steady_clock::time_point deadline) {
    while (!pred()) {
        // Asks pred once more at the deadline, so a state reached in the last round still counts.
        if (std::chrono::steady_clock::now() >= deadline) return pred();
        spinOnce();
    }
    return true;
}

}  // namespace

testing::AssertionResult WaitFor(const std::string& what, const std::function<bool()>& pred,
                                 std::chrono::milliseconds timeout) {
    if (spinUntil(pred, std::chrono::steady_clock::now() + timeout)) {
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure()
           << "timed out after " << timeout.count() << " ms waiting for " << what;
}

void Flush(std::chrono::milliseconds duration) {
    // A predicate that never holds keeps the loop running for the whole duration.
    spinUntil([] { return false; }, std::chrono::steady_clock::now() + duration);
}

}  // namespace consoletest
