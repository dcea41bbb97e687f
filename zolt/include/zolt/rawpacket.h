#pragma once

#include <cstddef>

#include "zolt/packet.h"

namespace zolt {

// A byte buffer holding one whole datagram, either owned (allocated zero-filled) or
// wrapping someone else's bytes (never freed, size 0).
class RawPacket {
public:
    // Owns size zero bytes; size 0 allocates nothing and leaves Raw() null.
    explicit RawPacket(size_t size);
    // Wraps a buffer it does not own.
    explicit RawPacket(const unsigned char* raw);
    ~RawPacket();

    RawPacket(const RawPacket&) = delete;
    RawPacket& operator=(const RawPacket&) = delete;

    unsigned char* Raw() { return m_raw; }
    const unsigned char* Raw() const { return m_raw; }
    PacketHeader* Header() { return reinterpret_cast<PacketHeader*>(m_raw); }
    const PacketHeader* Header() const { return reinterpret_cast<const PacketHeader*>(m_raw); }
    PacketData* Data() { return m_raw + kHeaderSize; }
    const PacketData* Data() const { return m_raw + kHeaderSize; }
    size_t Size() const { return m_size; }

private:
    unsigned char* m_raw;
    size_t m_size;
};

}  // namespace zolt
