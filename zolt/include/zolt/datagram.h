#pragma once

#include <cstddef>
#include <memory>

#include "zolt/defs.h"
#include "zolt/packet.h"
#include "zolt/rawpacket.h"

// Framing and validation of whole datagrams.
namespace zolt {

// Header plus the packet's payload; FLAG_ALL exactly when dest is 0 (all peers).
std::unique_ptr<RawPacket> FramePacket(const Packet& packet, HostId dest);
// Header plus size payload bytes copied from data (which may be null when size is 0).
std::unique_ptr<RawPacket> FrameRaw(int type, const unsigned char* data, size_t size, HostId dest);

// True when the bytes form an acceptable datagram: at least a header, the magic "ZOLT",
// and a size field equal to len. Reads nothing beyond len.
bool IsValidDatagram(const unsigned char* data, size_t len);

// The type byte of a datagram of at least kHeaderSize bytes, read unsigned.
inline unsigned PacketTypeOf(const unsigned char* datagram) {
    return datagram[kTypeOffset];
}
inline unsigned PacketFlagsOf(const unsigned char* datagram) {
    return datagram[kFlagsOffset];
}

}  // namespace zolt
