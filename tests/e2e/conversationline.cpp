/*
 * Splits a copied conversation pane into lines and parses each one into time, label, text and
 * mark.
 */
#include "conversationline.h"

#include <sstream>

const char* const ConversationLine::kSent = " \u2713";
const char* const ConversationLine::kDelivered = " \u2713\u2713";
const char* const ConversationLine::kNotDelivered = " \u2717 not delivered";

namespace {

bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// For example, "12:00 alice: hi" followed by the delivered mark gives time "12:00", label "alice",
// text "hi" and mark kDelivered. A line with no space becomes all text.
ConversationLine Parse(const std::string& line) {
    ConversationLine parsed;
    const size_t space = line.find(' ');
    if (space == std::string::npos) {
        parsed.text = line;
        return parsed;
    }
    parsed.time = line.substr(0, space);
    std::string rest = line.substr(space + 1);
    const size_t colon = rest.find(": ");
    if (colon != std::string::npos) {
        parsed.label = rest.substr(0, colon);
        rest.erase(0, colon + 2);
    }
    // kDelivered is tried before kSent because kSent is its suffix. Otherwise a delivered line
    // would parse as sent, with a stray check mark left in its text.
    for (const char* mark :
         {ConversationLine::kDelivered, ConversationLine::kSent, ConversationLine::kNotDelivered}) {
        if (EndsWith(rest, mark)) {
            parsed.mark = mark;
            rest.erase(rest.size() - parsed.mark.size());
            break;
        }
    }
    parsed.text = rest;
    return parsed;
}

}  // namespace

std::vector<ConversationLine> ConversationLine::Split(const std::string& pane) {
    std::vector<ConversationLine> lines;
    std::istringstream in(pane);
    std::string line;
    while (std::getline(in, line)) {
        lines.push_back(Parse(line));
    }
    return lines;
}
