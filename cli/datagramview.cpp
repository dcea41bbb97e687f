/*
 * Copies what zolt::DecodeDatagram finds into plain strings once, at construction, so Text and
 * Json only lay them out. The library's field kinds map to this class's three kinds, which decide
 * quoting.
 */
#include "datagramview.h"

#include <cstdio>

#include "textformat.h"
#include "zolt/datagramfields.h"

namespace dravikcli {
namespace {

// Word maps to Name, written unquoted; Number, and any kind not listed, falls through to Number.
DatagramView::Field::Kind KindOf(zolt::DatagramField::Kind kind) {
    switch (kind) {
        case zolt::DatagramField::Kind::Text:
            return DatagramView::Field::Text;
        case zolt::DatagramField::Kind::Word:
            return DatagramView::Field::Name;
        case zolt::DatagramField::Kind::Number:
            break;
    }
    return DatagramView::Field::Number;
}

}  // namespace

DatagramView::DatagramView(Direction direction, zolt::HostId host, const unsigned char* data,
                           size_t size)
    : m_direction(direction), m_address(host == 0 ? "all" : zolt::HostIdToString(host)) {
    const zolt::DecodedDatagram decoded = zolt::DecodeDatagram(data, size);
    m_type = decoded.type;
    m_flags = zolt::PacketFlagNames(decoded.flags);
    m_size = decoded.size;
    for (const zolt::DatagramField& field : decoded.fields) {
        m_fields.push_back(Field{field.name, field.value, KindOf(field.kind)});
    }
    // The problem goes last as a Name field: unquoted in text, a JSON string in Json.
    if (decoded.malformed) {
        m_fields.push_back(Field{"error", decoded.problem, Field::Name});
    }
}

std::string DatagramView::Text() const {
    char head[64];
    // Fixed widths line the columns up (direction 3, address 15, type 7); a longer value pushes
    // the rest right rather than being cut.
    std::snprintf(head, sizeof head, "%-3s %-15s %-7s", m_direction == Direction::In ? "in" : "out",
                  m_address.c_str(), m_type.c_str());
    std::string flags;
    for (const std::string& flag : m_flags) {
        // Joined with commas and no space; no flags prints "-".
        flags += (flags.empty() ? "" : ",") + flag;
    }
    std::string line = std::string(head) + " flags=" + (flags.empty() ? "-" : flags) +
                       " size=" + std::to_string(m_size);
    for (const Field& field : m_fields) {
        line += " " + field.name + "=" +
                (field.kind == Field::Text ? JsonString(field.value) : field.value);
    }
    return line;
}

std::string DatagramView::Json() const {
    std::string flags;
    for (const std::string& flag : m_flags) {
        flags += (flags.empty() ? "" : ", ") + JsonString(flag);
    }
    std::string object =
        "{\"direction\": " + JsonString(m_direction == Direction::In ? "in" : "out") +
        ", \"address\": " + JsonString(m_address) + ", \"type\": " + JsonString(m_type) +
        ", \"flags\": [" + flags + "], \"size\": " + std::to_string(m_size);
    for (const Field& field : m_fields) {
        // A Number goes bare unless it starts with "0x": a value such as "0x1f" is no JSON number,
        // so it is quoted.
        const bool bare = field.kind == Field::Number && field.value.compare(0, 2, "0x") != 0;
        object +=
            ", " + JsonString(field.name) + ": " + (bare ? field.value : JsonString(field.value));
    }
    return object + "}";
}

}  // namespace dravikcli
