#pragma once

#include <cstdint>
#include <string>

namespace zolt {

// Names one part of a chat line sent in this run: unique within the run, never 0, and
// counted on from a random start so that a restarted program does not reuse recent ids.
using LineId = uint32_t;

// One part of a line handed to Client::SendLine, in the order sent.
struct SentPart {
    LineId id;
    std::string body;  // the part's bytes: whole UTF-8 characters
    bool tracked;      // goes with receipts and retries; a DeliveryHandler hears its outcome
    bool sent;         // handed to the socket at least once
};

}  // namespace zolt
