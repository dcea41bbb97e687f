#pragma once

#include <string>
#include <vector>

// One line of a chat window's conversation pane as the clipboard gives it:
// "<time> <label>: <text><mark>" for a message, "<time> <notice>" for the window's own
// notices (dates, "not shown" counts), which have no label unless they hold ": " themselves.
struct ConversationLine {
    // The ends of an outgoing line: handed to the network, delivered (the peer's receipt
    // came), given up after the last retry.
    static const char* const kSent;
    static const char* const kDelivered;
    static const char* const kNotDelivered;

    std::string time;
    std::string label;  // empty for a notice
    std::string text;   // without the mark
    std::string mark;   // one of the marks above, or empty

    // The pane's lines in order; a text that ends like a mark loses it to mark.
    static std::vector<ConversationLine> Split(const std::string& pane);
};
