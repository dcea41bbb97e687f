/*
 * Reads a peer's name from an INIT record: the bytes before the first NUL, at most kInitNameSize
 * of them.
 */
#include "zolt/initrecord.h"

#include <algorithm>

namespace zolt {

std::string ReadInitName(const PacketData* data, size_t size) {
    const char* name = static_cast<const char*>(data);
    const size_t limit = std::min(size, kInitNameSize);
    return std::string(name, std::find(name, name + limit, '\0'));
}

}  // namespace zolt
