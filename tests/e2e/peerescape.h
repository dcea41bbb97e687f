#pragma once

#include <cstdio>
#include <string>

// The peer tool's text form of a byte string: printable ASCII as it is, every other byte
// and the backslash as \xNN, so that any body fits on one line of its output.
inline std::string PeerEscape(const std::string& bytes) {
    std::string out;
    for (unsigned char c : bytes) {
        if (c >= 0x20 && c <= 0x7e && c != '\\') {
            out += static_cast<char>(c);
        } else {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        }
    }
    return out;
}
