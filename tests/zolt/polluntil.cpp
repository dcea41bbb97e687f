/*
 * Polls done once a millisecond until it holds or the timeout passes, then checks it one last
 * time.
 */
#include "polluntil.h"

#include <thread>

bool PollUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
}
