#pragma once

#include <string>

namespace dravikcli {

// The local time of now, for the start of an output line: "14:03:07" or with milliseconds
// "14:03:07.412".
std::string ClockText(bool milliseconds);
// The local time of now in ISO 8601 with its offset, for JSON: "2026-12-17T14:03:07+0100".
std::string IsoTimeText();

}  // namespace dravikcli
