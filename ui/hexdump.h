#pragma once

#include <cstddef>

namespace vemba {

// Characters in one hex-dump line, the newline included.
constexpr size_t DumpLineLength = 64;
// Bytes shown on one hex-dump line.
constexpr size_t DumpBytesPerLine = 16;

// Writes the dump line of the bytes data[offset] up to 16 bytes on, within len:
// columns 0-3 the offset as four upper-case hex digits (only its low 16 bits, so that
// the layout holds for any offset), 6-45 the bytes in hex pairs grouped by two,
// 47-62 the bytes as printable ASCII or '.', 63 the newline. Positions past the end of
// the data are spaces. Requires offset < len. The line is not NUL-terminated.
void FormatDumpLine(const unsigned char* data, size_t len, size_t offset,
                    char (&line)[DumpLineLength]);

}  // namespace vemba
