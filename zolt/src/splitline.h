#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace zolt {

// Cuts a UTF-8 line into parts of at most maxBytes bytes each (maxBytes > 3), in order,
// never inside a character: a well-formed sequence of 2-4 bytes stays whole, and every byte
// that is not part of one (a stray continuation byte, a cut-off or overlong sequence, a
// surrogate, 0xF5-0xFF) counts as a character of its own. Each part is as long as it can
// be. An empty line gives one empty part.
std::vector<std::string> SplitLine(const std::string& line, size_t maxBytes);

// Bytes of the character that starts at text[at]: 1-4, 1 for any byte that does not start
// a well-formed sequence.
size_t Utf8CharLength(const std::string& text, size_t at);

}  // namespace zolt
