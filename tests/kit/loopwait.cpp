#include "loopwait.h"

#include <wx/app.h>
#include <wx/evtloop.h>

namespace loopwait {

namespace {

// One round of the event loop: native events (waiting at most a few milliseconds for
// one), queued events, idle handlers and deferred deletions.
void spinOnce() {
    if (wxEventLoopBase* loop = wxEventLoopBase::GetActive()) {
        loop->DispatchTimeout(5);
        loop->Yield(true);
        loop->ProcessIdle();
    } else if (wxAppConsole* app = wxAppConsole::GetInstance()) {
        app->Yield(true);
        app->ProcessIdle();
    }
}

// Spins until pred() holds or deadline has passed; returns pred().
bool spinUntil(const std::function<bool()>& pred, std::chrono::steady_clock::time_point deadline) {
    while (!pred()) {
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
    spinUntil([] { return false; }, std::chrono::steady_clock::now() + duration);
}

}  // namespace loopwait
