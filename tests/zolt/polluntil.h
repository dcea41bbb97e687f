#pragma once

#include <chrono>
#include <functional>

// For states no observer reports: calls done every millisecond until it holds; false when
// timeout passed first.
bool PollUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);
