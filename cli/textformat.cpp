#include "textformat.h"

#include <cstdint>
#include <cstdio>

namespace dravikcli {
namespace {

const char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD

// The length of the well-formed UTF-8 sequence starting at bytes[at], or 0 when the byte
// there starts none.
size_t SequenceLength(const std::string& bytes, size_t at) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80) {
        return 1;
    }
    size_t length = 0;
    unsigned char low = 0x80;   // the range of the second byte, which rules out overlong
    unsigned char high = 0xBF;  // forms, surrogates and values past U+10FFFF
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (at + length > bytes.size() || byte(at + 1) < low || byte(at + 1) > high) {
        return 0;
    }
    for (size_t i = 2; i < length; ++i) {
        if (byte(at + i) < 0x80 || byte(at + i) > 0xBF) {
            return 0;
        }
    }
    return length;
}

std::string Hex(const char* format, unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// U+0080..U+009F: control characters that some terminals act on (U+009B starts a sequence).
bool IsC1Control(const std::string& bytes, size_t at, size_t length) {
    return length == 2 && static_cast<unsigned char>(bytes[at]) == 0xC2 &&
           static_cast<unsigned char>(bytes[at + 1]) <= 0x9F;
}

// Walks the bytes character by character: single bytes (ASCII) go to ascii, whole sequences
// are copied (C1 controls escaped as \u00XX when escapeC1), every stray byte becomes U+FFFD.
template <typename AsciiRule>
std::string Rewrite(const std::string& bytes, AsciiRule ascii, bool escapeC1 = false) {
    std::string out;
    out.reserve(bytes.size());
    for (size_t at = 0; at < bytes.size();) {
        const size_t length = SequenceLength(bytes, at);
        if (length == 0) {
            out += kReplacement;
            ++at;
        } else if (length == 1) {
            ascii(static_cast<unsigned char>(bytes[at]), out);
            ++at;
        } else if (escapeC1 && IsC1Control(bytes, at, length)) {
            out += Hex("\\u%04x", static_cast<unsigned char>(bytes[at + 1]));
            at += length;
        } else {
            out.append(bytes, at, length);
            at += length;
        }
    }
    return out;
}

// The escape of a byte that JSON and C write alike, or null.
const char* ShortEscape(unsigned char c) {
    switch (c) {
        case '\\':
            return "\\\\";
        case '\n':
            return "\\n";
        case '\r':
            return "\\r";
        case '\t':
            return "\\t";
        default:
            return nullptr;
    }
}

bool IsControl(unsigned char c) {
    return c < 0x20 || c == 0x7F;
}

void AppendJsonAscii(unsigned char c, std::string& out) {
    if (c == '"') {
        out += "\\\"";
    } else if (const char* escape = ShortEscape(c)) {
        out += escape;
    } else if (IsControl(c)) {
        out += Hex("\\u%04x", c);
    } else {
        out += static_cast<char>(c);
    }
}

void AppendLineAscii(unsigned char c, std::string& out) {
    if (const char* escape = ShortEscape(c)) {
        out += escape;
    } else if (IsControl(c)) {
        out += Hex("\\x%02x", c);
    } else {
        out += static_cast<char>(c);
    }
}

}  // namespace

bool IsValidUtf8(const std::string& bytes) {
    for (size_t at = 0; at < bytes.size();) {
        const size_t length = SequenceLength(bytes, at);
        if (length == 0) {
            return false;
        }
        at += length;
    }
    return true;
}

std::string ValidUtf8(const std::string& bytes) {
    return Rewrite(bytes, [](unsigned char c, std::string& out) { out += static_cast<char>(c); });
}

std::string JsonString(const std::string& bytes) {
    return "\"" + Rewrite(bytes, AppendJsonAscii, true) + "\"";
}

std::string LineText(const std::string& bytes) {
    return Rewrite(bytes, AppendLineAscii, true);
}

size_t CharacterCount(const std::string& utf8) {
    size_t count = 0;
    for (const char c : utf8) {
        // Every character has exactly one byte that is not a continuation byte.
        count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }
    return count;
}

}  // namespace dravikcli
