#pragma once

#include <chrono>

// A span in whole milliseconds, for figures and failure messages.
inline long long Ms(std::chrono::steady_clock::duration span) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(span).count();
}
