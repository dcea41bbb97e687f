#include "peerdatagrams.h"

#include <algorithm>
#include <cstring>

#include "zolt/datagram.h"
#include "zolt/message.h"
#include "zolt/rawpacket.h"

namespace {

// INIT payload: the name in a 32-byte field, then a 256-byte key field of zeros.
const size_t kInitPayloadSize = 288;
const size_t kInitNameSize = 32;
// Any address but 0 frames a datagram for one peer, without FLAG_ALL.
const zolt::HostId kOnePeer = 1;
const zolt::HostId kAllPeers = 0;

DatagramBytes BytesOf(const zolt::RawPacket& packet) {
    return DatagramBytes(packet.Raw(), packet.Raw() + packet.Size());
}

}  // namespace

DatagramBytes InitDatagram(const std::string& name, bool toAll) {
    unsigned char payload[kInitPayloadSize] = {};
    std::memcpy(payload, name.data(), std::min(name.size(), kInitNameSize));
    return BytesOf(
        *zolt::FrameRaw(zolt::PACKET_INIT, payload, sizeof payload, toAll ? kAllPeers : kOnePeer));
}

DatagramBytes StatusDatagram(const zolt::Status& status) {
    return BytesOf(*zolt::FramePacket(status, kOnePeer));
}

DatagramBytes PingDatagram() {
    return BytesOf(*zolt::FrameRaw(zolt::PACKET_PING, nullptr, 0, kAllPeers));
}

DatagramBytes MessageDatagram(const std::string& body) {
    return BytesOf(*zolt::FramePacket(zolt::Message(body), kOnePeer));
}
