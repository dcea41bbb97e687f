/*
 * Reads and writes the capabilities record, a 16-bit version followed at offset 2 by 32-bit
 * features; null or short input parses as version 0 without features.
 */
#include "zolt/capabilities.h"

#include "zolt/coding.h"

namespace zolt {

Capabilities Capabilities::Parse(const unsigned char* data, size_t size) {
    if (data == nullptr || size < kSize) {
        return Capabilities(0, 0);
    }
    return Capabilities(DecodeFixed16(data), DecodeFixed32(data + 2));
}

void Capabilities::Encode(unsigned char* out) const {
    EncodeFixed16(out, m_version);
    EncodeFixed32(out + 2, m_features);
}

}  // namespace zolt
