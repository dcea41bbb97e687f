#pragma once

#include <cstddef>
#include <cstdint>

namespace zolt {

// Wire layout of a datagram: an 8-byte header, then the payload (size - 8 bytes).
const size_t kHeaderSize = 8;
const size_t kMagicOffset = 0;  // 4 bytes, the ASCII letters "ZOLT"
const size_t kFlagsOffset = 4;  // 1 byte, PacketFlags
const size_t kTypeOffset = 5;   // 1 byte, PacketType
const size_t kSizeOffset = 6;   // 2 bytes, signed 16-bit little-endian: whole datagram length
const unsigned char kMagic[4] = {'Z', 'O', 'L', 'T'};
// Receivers read at most this many bytes of a datagram; anything longer is dropped.
const size_t kMaxDatagramSize = 4096;

enum PacketType {
    PACKET_INIT = 0,
    PACKET_BYE = 1,
    PACKET_PING = 2,
    PACKET_STATUS = 3,
    PACKET_MESSAGE = 4,
    PACKET_COMMAND = 5,
};

enum PacketFlags {
    FLAG_ALL = 0x80,  // sent to all peers
    FLAG_CRP = 0x40,  // defined, never set, ignored
};

// The header exactly as it lies on the wire. Made of single bytes only, so it has no
// padding and no alignment needs; read the size field with DecodeFixed16.
struct PacketHeader {
    unsigned char magic[4];
    signed char flags;
    signed char type;
    unsigned char size[2];
};
static_assert(sizeof(PacketHeader) == kHeaderSize, "header must be 8 bytes");

// Untyped payload bytes.
typedef void PacketData;

// Abstract base of the payload records; the engine frames any Packet as header + data().
class Packet {
public:
    Packet() = default;
    Packet(const Packet&) = default;
    Packet& operator=(const Packet&) = default;
    virtual ~Packet() = default;

    // Writes the payload to out, which has room for size() bytes.
    virtual void data(PacketData* out) const = 0;
    // Payload length in bytes.
    virtual size_t size() const = 0;
    virtual PacketType type() const = 0;
};

}  // namespace zolt
