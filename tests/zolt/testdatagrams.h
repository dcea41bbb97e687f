#pragma once

#include <time.h>

#include <algorithm>
#include <string>
#include <vector>

#include "zolt/datagram.h"
#include "zolt/initrecord.h"
#include "zolt/packet.h"

// Datagrams as peers send them, for the tests that feed an engine by hand, and the
// addresses and time they come from.
namespace testdatagrams {

using Bytes = std::vector<unsigned char>;

const time_t kStart = 1700000000;
const unsigned short kPort = 8989;
// Documentation addresses (203.0.113.0/24): no host of ours has them.
const zolt::HostId kPeerA = 0xCB007105;  // 203.0.113.5
const zolt::HostId kPeerB = 0xCB007109;  // 203.0.113.9

// Addressed to this host alone, or to all (FLAG_ALL, which asks every peer to answer an INIT).
enum class To { One, All };

inline Bytes Datagram(int type, const std::string& payload, To to = To::One) {
    auto raw = zolt::FrameRaw(type, reinterpret_cast<const unsigned char*>(payload.data()),
                              payload.size(), to == To::All ? 0 : 1);
    return Bytes(raw->Raw(), raw->Raw() + raw->Size());
}

inline Bytes Framed(const zolt::Packet& packet) {
    auto raw = zolt::FramePacket(packet, 1);
    return Bytes(raw->Raw(), raw->Raw() + raw->Size());
}

// An INIT payload: the name, cut to its field, and zeros.
inline std::string InitPayload(const std::string& name) {
    std::string payload(zolt::kInitPayloadSize, '\0');
    const size_t length = std::min(name.size(), zolt::kInitNameSize);
    payload.replace(0, length, name.substr(0, length));
    return payload;
}

inline Bytes Init(const std::string& name, To to) {
    return Datagram(zolt::PACKET_INIT, InitPayload(name), to);
}

}  // namespace testdatagrams
