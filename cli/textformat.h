#pragma once

#include <string>

namespace dravikcli {

// Text from the network or the command line made safe to print. Peers may send any bytes;
// what this program writes is always valid UTF-8, and a line of its text output is always
// one line.

// Whether bytes are well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool IsValidUtf8(const std::string& bytes);

// The bytes with every byte that is not part of a well-formed UTF-8 sequence replaced by
// U+FFFD.
std::string ValidUtf8(const std::string& bytes);

// A JSON string literal, quotes included: control characters as escapes, invalid UTF-8 as
// U+FFFD.
std::string JsonString(const std::string& bytes);

// For one field of a text line: invalid UTF-8 as U+FFFD; the backslash, tab, line breaks and
// other control characters as C escapes (\\, \t, \n, \r, \xHH), so that the field cannot
// break the line or its columns.
std::string LineText(const std::string& bytes);

// How many characters (code points) valid UTF-8 text has; for aligning columns.
size_t CharacterCount(const std::string& utf8);

}  // namespace dravikcli
