#include "splitline.h"

namespace zolt {
namespace {

bool InRange(unsigned char byte, unsigned char low, unsigned char high) {
    return byte >= low && byte <= high;
}

// Length a lead byte announces and the range its second byte must lie in (the table of
// well-formed sequences in the Unicode standard); 0 for a byte that leads nothing.
struct Lead {
    size_t length;
    unsigned char low;
    unsigned char high;
};

Lead LeadOf(unsigned char byte) {
    if (InRange(byte, 0xC2, 0xDF)) return {2, 0x80, 0xBF};
    if (byte == 0xE0) return {3, 0xA0, 0xBF};  // no overlong forms
    if (byte == 0xED) return {3, 0x80, 0x9F};  // no surrogates
    if (InRange(byte, 0xE1, 0xEF)) return {3, 0x80, 0xBF};
    if (byte == 0xF0) return {4, 0x90, 0xBF};  // no overlong forms
    if (byte == 0xF4) return {4, 0x80, 0x8F};  // nothing past U+10FFFF
    if (InRange(byte, 0xF1, 0xF3)) return {4, 0x80, 0xBF};
    return {0, 0, 0};
}

}  // namespace

size_t Utf8CharLength(const std::string& text, size_t at) {
    const Lead lead = LeadOf(static_cast<unsigned char>(text[at]));
    if (lead.length == 0 || at + lead.length > text.size() ||
        !InRange(static_cast<unsigned char>(text[at + 1]), lead.low, lead.high)) {
        return 1;
    }
    for (size_t i = 2; i < lead.length; ++i) {
        if (!InRange(static_cast<unsigned char>(text[at + i]), 0x80, 0xBF)) {
            return 1;
        }
    }
    return lead.length;
}

std::vector<std::string> SplitLine(const std::string& line, size_t maxBytes) {
    std::vector<std::string> parts;
    size_t start = 0;
    size_t at = 0;
    while (at < line.size()) {
        const size_t length = Utf8CharLength(line, at);
        if (at + length - start > maxBytes) {
            parts.push_back(line.substr(start, at - start));
            start = at;
        }
        at += length;
    }
    parts.push_back(line.substr(start));
    return parts;
}

}  // namespace zolt
