/*
 * Builds and checks datagrams framed by a header carrying magic, flags, type and a 16-bit total
 * length ahead of the payload. Both framers size the buffer as header plus payload and fill the
 * header; the payload bytes are written after it.
 */
#include "zolt/datagram.h"

#include <cstring>

#include "zolt/coding.h"

namespace zolt {
namespace {

std::unique_ptr<RawPacket> NewDatagram(int type, size_t payloadSize, HostId dest) {
    const size_t total = payloadSize + kHeaderSize;
    auto packet = std::make_unique<RawPacket>(total);
    unsigned char* raw = packet->Raw();
    std::memcpy(raw + kMagicOffset, kMagic, sizeof kMagic);
    // A destination of 0 marks the datagram for all peers; any single host gets no flags.
    raw[kFlagsOffset] = dest == 0 ? FLAG_ALL : 0;
    raw[kTypeOffset] = static_cast<unsigned char>(type);
    // The size field is 16 bits wide; senders store the low 16 bits as they are.
    EncodeFixed16(raw + kSizeOffset, static_cast<uint16_t>(total));
    return packet;
}

}  // namespace

std::unique_ptr<RawPacket> FramePacket(const Packet& packet, HostId dest) {
    auto datagram = NewDatagram(packet.type(), packet.size(), dest);
    packet.data(datagram->Data());
    return datagram;
}

std::unique_ptr<RawPacket> FrameRaw(int type, const unsigned char* data, size_t size, HostId dest) {
    auto datagram = NewDatagram(type, size, dest);
    // With an empty payload, memcpy is skipped, so a null data pointer is never passed to it.
    if (size != 0) {
        std::memcpy(datagram->Data(), data, size);
    }
    return datagram;
}

bool IsValidDatagram(const unsigned char* data, size_t len) {
    if (len < kHeaderSize || std::memcmp(data + kMagicOffset, kMagic, sizeof kMagic) != 0) {
        return false;
    }
    // The field is read signed. Lengths of 32768 or more read as negative and are refused. A
    // 70000-byte datagram stores 4464 and never matches its length.
    const int16_t size = static_cast<int16_t>(DecodeFixed16(data + kSizeOffset));
    return size >= 0 && static_cast<size_t>(size) == len;
}

}  // namespace zolt
