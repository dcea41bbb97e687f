/*
 * Formats one fixed-width, newline-ended hex-dump line from a slice of a byte buffer.
 */
#include "hexdump.h"

#include <cstring>

namespace vemba {

namespace {

const char HexDigits[] = "0123456789ABCDEF";
const size_t HexColumn = 6;
const size_t CharColumn = 47;

char Printable(unsigned char byte) {
    return byte >= 0x20 && byte <= 0x7E ? static_cast<char>(byte) : '.';
}

}  // namespace

void FormatDumpLine(const unsigned char* data, size_t len, size_t offset,
                    char (&line)[DumpLineLength]) {
    std::memset(line, ' ', DumpLineLength);
    line[DumpLineLength - 1] = '\n';

    for (int digit = 0; digit < 4; ++digit) {
        // Offset 0x1234A, for example, is written as "234A": only the low four digits fit.
        line[3 - digit] = HexDigits[(offset >> (4 * digit)) & 0xF];
    }

    // The last line of the data may hold fewer than 16 bytes.
    const size_t count = len - offset < DumpBytesPerLine ? len - offset : DumpBytesPerLine;
    for (size_t i = 0; i < count; ++i) {
        const unsigned char byte = data[offset + i];
        // Two hex digits per byte and a space after every second byte.
        const size_t hex = HexColumn + i * 2 + i / 2;
        line[hex] = HexDigits[byte >> 4];
        line[hex + 1] = HexDigits[byte & 0xF];
        // Bytes outside 0x20 to 0x7E show as '.'.
        line[CharColumn + i] = Printable(byte);
    }
}

}  // namespace vemba
