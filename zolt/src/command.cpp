/*
 * Encodes and decodes a command payload. The fixed part has a 32-bit id at byte 0, a packed byte 4
 * with type, return code and priority, and a 32-bit command number at byte 8. The free command
 * data runs from the end of the fixed part to the end of the payload.
 */
#include "zolt/command.h"

#include <cstring>

#include "zolt/coding.h"

namespace zolt {
namespace {

// Byte 4 of the fixed part: bit 0 query/response, bits 1-3 return code, bits 4-7 priority.
const size_t kIdOffset = 0;
const size_t kBitsOffset = 4;
const size_t kCommandOffset = 8;
const unsigned kTypeMask = 0x01;
const unsigned kCodeShift = 1;
const unsigned kCodeMask = 0x07;
const unsigned kPriorityShift = 4;
const unsigned kPriorityMask = 0x0F;

// Each field is masked so that an out-of-range value cannot spill into its neighbour. A response
// (1) with code 2 and priority -1 packs as 1 | 4 | 0xF0 = 0xF5.
unsigned char PackBits(Command::Type type, Command::ReturnCode code, char priority) {
    return static_cast<unsigned char>((type & kTypeMask) | ((code & kCodeMask) << kCodeShift) |
                                      ((priority & kPriorityMask) << kPriorityShift));
}

// The priority is a signed 4-bit field: 8-15 stand for -8 to -1.
char UnpackPriority(unsigned char bits) {
    // For example, nibble 15 gives -1 and nibble 7 stays 7.
    const int nibble = (bits >> kPriorityShift) & kPriorityMask;
    return static_cast<char>(nibble >= 8 ? nibble - 16 : nibble);
}

}  // namespace

Command::Command() : Command(Query, 0, 0) {}

Command::Command(Type type, int id, int command)
    : m_id(id), m_type(type), m_code(Ok), m_priority(0), m_command(command) {}

// A payload shorter than the fixed part keeps every default: id 0, command 0, code Ok, priority 0
// and no data.
Command::Command(const PacketData* data, size_t size) : Command() {
    if (size < kFixedSize) {
        return;
    }
    const auto* bytes = static_cast<const unsigned char*>(data);
    m_id = static_cast<int>(DecodeFixed32(bytes + kIdOffset));
    const unsigned char bits = bytes[kBitsOffset];
    m_type = static_cast<Type>(bits & kTypeMask);
    // Three bits give 0-7, cast to ReturnCode unchecked.
    m_code = static_cast<ReturnCode>((bits >> kCodeShift) & kCodeMask);
    m_priority = UnpackPriority(bits);
    m_command = static_cast<int>(DecodeFixed32(bytes + kCommandOffset));
    m_data.assign(bytes + kFixedSize, bytes + size);
}

const unsigned char* Command::GetCommandData() const {
    // Empty data gives nullptr rather than a pointer into an empty vector.
    return m_data.empty() ? nullptr : m_data.data();
}

void Command::SetCommandData(const unsigned char* data, size_t size) {
    m_data.assign(data, data + size);
}

// out must have room for the fixed part plus the data. The memset leaves the bytes that no field
// covers as zero.
void Command::data(PacketData* out) const {
    auto* bytes = static_cast<unsigned char*>(out);
    std::memset(bytes, 0, kFixedSize);
    EncodeFixed32(bytes + kIdOffset, static_cast<uint32_t>(m_id));
    bytes[kBitsOffset] = PackBits(m_type, m_code, m_priority);
    EncodeFixed32(bytes + kCommandOffset, static_cast<uint32_t>(m_command));
    if (!m_data.empty()) {
        std::memcpy(bytes + kFixedSize, m_data.data(), m_data.size());
    }
}

}  // namespace zolt
