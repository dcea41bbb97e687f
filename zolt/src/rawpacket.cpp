#include "zolt/rawpacket.h"

namespace zolt {

RawPacket::RawPacket(size_t size)
    : m_raw(size ? new unsigned char[size]() : nullptr), m_size(size) {}

RawPacket::RawPacket(const unsigned char* raw)
    // A wrapping packet never writes through or frees the buffer (m_size stays 0).
    : m_raw(const_cast<unsigned char*>(raw)), m_size(0) {}

RawPacket::~RawPacket() {
    if (m_size != 0 && m_raw != nullptr) {
        delete[] m_raw;
    }
}

}  // namespace zolt
