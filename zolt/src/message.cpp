/*
 * Holds a MESSAGE body as raw bytes; data copies them out without a terminating NUL.
 */
#include "zolt/message.h"

#include <cstring>

namespace zolt {

Message::Message(const std::string& body) : m_body(body) {}

Message::Message(const PacketData* data, size_t size)
    : m_body(static_cast<const char*>(data), size) {}

void Message::data(PacketData* out) const {
    std::memcpy(out, m_body.data(), m_body.size());
}

}  // namespace zolt
