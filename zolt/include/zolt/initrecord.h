#pragma once

#include <cstddef>
#include <string>

#include "zolt/packet.h"

namespace zolt {

// INIT payload: the sender's name in a 32-byte field, then a 256-byte key field of zeros.
const size_t kInitPayloadSize = 288;
const size_t kInitNameSize = 32;

// The name field up to its first zero byte, at most kInitNameSize bytes, never past the
// payload.
std::string ReadInitName(const PacketData* data, size_t size);

}  // namespace zolt
