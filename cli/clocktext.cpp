/*
 * Formats the current local time for output lines and for JSON, each from one reading of the
 * system clock plus its millisecond remainder.
 */
#include "clocktext.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace dravikcli {
namespace {

std::tm LocalNow(long* milliseconds) {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    *milliseconds = static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() %
        1000);
    std::tm local{};
    // localtime_r fills this caller's own tm, so threads do not share the C library's static
    // buffer.
    localtime_r(&seconds, &local);
    return local;
}

}  // namespace

std::string ClockText(bool milliseconds) {
    long ms = 0;
    const std::tm local = LocalNow(&ms);
    char text[32];
    std::strftime(text, sizeof text, "%H:%M:%S", &local);
    std::string result = text;
    if (milliseconds) {
        // %03ld pads to three digits: 7 ms prints as ".007".
        std::snprintf(text, sizeof text, ".%03ld", ms);
        result += text;
    }
    return result;
}

std::string IsoTimeText() {
    long ms = 0;
    const std::tm local = LocalNow(&ms);
    char text[40];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S%z", &local);
    return text;
}

}  // namespace dravikcli
