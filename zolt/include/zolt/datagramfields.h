#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "zolt/status.h"

namespace zolt {

// One named value of a decoded datagram, in the order the datagram carries it.
struct DatagramField {
    // Text came from the peer (a nick, a description, a chat line) and may hold any bytes;
    // a Word is of this program's vocabulary ("query", "capabilities", "away"); a Number is
    // decimal or, for ids and command codes, "0x" and hex digits.
    enum class Kind { Text, Word, Number };

    std::string name;
    std::string value;
    Kind kind;
};

// What a datagram says, for the monitors: its type, flags and size, and the fields of its
// payload read with the library's own records. Anything the engine would not take whole is
// malformed, with a problem word saying why; what could still be read is in the fields.
struct DecodedDatagram {
    std::string type;  // "INIT" ... "COMMAND", "TYPE-9" for an unknown type, "SHORT"
    unsigned flags = 0;
    size_t size = 0;  // the whole datagram, header included
    bool malformed = false;
    // Empty, or one hyphenated phrase such as "shorter-than-a-command".
    std::string problem;
    std::vector<DatagramField> fields;
};

// Decodes size bytes; reads nothing beyond them.
DecodedDatagram DecodeDatagram(const unsigned char* data, size_t size);

// The name of a packet type byte: "INIT" ... "COMMAND", or "TYPE-" and its number.
std::string PacketTypeName(unsigned type);
// "ALL", "CRP", then the other bits as one "0x" hex number; none for 0.
std::vector<std::string> PacketFlagNames(unsigned flags);
// "available", "away", "busy", or "unknown" for any other value.
std::string StatusTypeName(Status::Type type);

}  // namespace zolt
