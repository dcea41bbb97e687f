#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "zolt/defs.h"

namespace dravikcli {

// One datagram as the protocol monitor shows it: decoded by the protocol library
// (zolt::DecodeDatagram), laid out as a text line or a JSON object. A malformed datagram
// ends with an "error" field naming its problem.
class DatagramView {
public:
    enum class Direction { In, Out };

    // One decoded field. Text comes from the peer and is quoted; a Name is a word of this
    // program ("query", "capabilities"); a Number is written as it is.
    struct Field {
        enum Kind { Text, Name, Number };
        std::string name;
        std::string value;
        Kind kind;
    };

    // host: the sender, or the destination (0: all peers). data: the whole datagram, which
    // the engine has already found well formed when it comes in.
    DatagramView(Direction direction, zolt::HostId host, const unsigned char* data, size_t size);

    const std::string& TypeName() const { return m_type; }
    const std::vector<std::string>& Flags() const { return m_flags; }
    const std::vector<Field>& Fields() const { return m_fields; }

    // "in  10.99.0.2       STATUS   size=14 status=away description=\"lunch\"".
    std::string Text() const;
    // {"direction": "in", "address": "10.99.0.2", "type": "STATUS", "flags": [], ...}.
    std::string Json() const;

private:
    Direction m_direction;
    std::string m_address;
    std::string m_type;
    std::vector<std::string> m_flags;
    size_t m_size;
    std::vector<Field> m_fields;
};

}  // namespace dravikcli
