#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "historyline.h"

// A line to store, with its fields given in the order a reader thinks of them.
inline vemba::HistoryLine MakeLine(const std::string& peer, const std::string& text,
                                   bool outgoing = false, int64_t time = 1700000000,
                                   uint32_t address = 0x0a630001,
                                   int state = vemba::HistoryLine::Shown) {
    vemba::HistoryLine line;
    line.peer = peer;
    line.text = text;
    line.outgoing = outgoing;
    line.time = time;
    line.address = address;
    line.state = state;
    return line;
}

// Every field of a line, bytes outside printable ASCII in hex: lines compare as these, so
// that a failure shows what differs.
inline std::string Describe(const vemba::HistoryLine& line) {
    auto escaped = [](const std::string& text) {
        std::string out;
        for (unsigned char c : text) {
            if (c >= 0x20 && c < 0x7f && c != '\\') {
                out += static_cast<char>(c);
            } else {
                char hex[8];
                std::snprintf(hex, sizeof hex, "\\x%02x", c);
                out += hex;
            }
        }
        return out;
    };
    return "#" + std::to_string(line.id) + " [" + escaped(line.peer) + "] " +
           std::to_string(line.address) + (line.outgoing ? " out " : " in ") +
           std::to_string(line.time) + " state " + std::to_string(line.state) + " \"" +
           escaped(line.text) + "\" (" + std::to_string(line.text.size()) + " bytes)";
}

inline std::vector<std::string> DescribeAll(const std::vector<vemba::HistoryLine>& lines) {
    std::vector<std::string> described;
    for (const vemba::HistoryLine& line : lines) described.push_back(Describe(line));
    return described;
}
