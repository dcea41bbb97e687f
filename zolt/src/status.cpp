#include "zolt/status.h"

#include <cstring>

namespace zolt {

Status::Status() : m_type(Unknown) {}

Status::Status(Type type, const std::string& desc) : m_type(type), m_desc(desc) {}

Status::Status(const PacketData* data, size_t size) : m_type(Unknown) {
    if (size == 0) {
        return;
    }
    const auto* bytes = static_cast<const unsigned char*>(data);
    // Any type value 0-255 is kept as it came; the GUI decides how to show it.
    m_type = static_cast<Type>(bytes[0]);
    m_desc.assign(reinterpret_cast<const char*>(bytes + 1), size - 1);
}

void Status::data(PacketData* out) const {
    auto* bytes = static_cast<unsigned char*>(out);
    bytes[0] = static_cast<unsigned char>(m_type);
    std::memcpy(bytes + 1, m_desc.data(), m_desc.size());
}

}  // namespace zolt
