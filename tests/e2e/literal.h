#pragma once

#include <regex>
#include <string>

// A regular expression matching text literally.
inline std::string Literal(const std::string& text) {
    static const std::regex special(R"([.^$|()\[\]{}*+?\\])");
    return std::regex_replace(text, special, R"(\$&)");
}
