#pragma once

#include <vector>

#include "zolt/packet.h"

namespace zolt {

// A query or response carrying a command code and opaque data.
//
// Payload: 12-byte fixed part, then the data.
//   0  int32 LE  id
//   4  bit 0 query/response, bits 1-3 return code, bits 4-7 low 4 bits of the priority
//   5  3 bytes of zero padding
//   8  int32 LE  command
//   12 data
class Command : public Packet {
public:
    enum Type { Query = 0, Response = 1 };
    // The wire values 0-6 of the return code. Not named EFAULT, EBUSY and so on: those
    // are errno macros, and no code that includes <cerrno> could spell them.
    enum ReturnCode {
        Ok = 0,
        Fault = 1,
        NoData = 2,
        Busy = 3,
        Canceled = 4,
        NoExist = 5,
        NotSupported = 6,
    };

    static const size_t kFixedSize = 12;

    // Id 0, Query, Ok, priority 0, command 0, no data.
    Command();
    // A query or response with the given id and command code, Ok, priority 0, no data.
    Command(Type type, int id, int command);
    // Parses a payload of at least kFixedSize bytes; the priority comes back as a signed
    // 4-bit value (-8 to 7). Callers check the length first.
    Command(const PacketData* data, size_t size);
    Command(const Command&) = default;
    Command& operator=(const Command&) = default;

    int GetID() const { return m_id; }
    void SetID(int id) { m_id = id; }
    Type GetType() const { return m_type; }
    void SetType(Type type) { m_type = type; }
    ReturnCode GetReturnCode() const { return m_code; }
    void SetReturnCode(ReturnCode code) { m_code = code; }
    char GetPriority() const { return m_priority; }
    void SetPriority(char priority) { m_priority = priority; }
    int GetCommand() const { return m_command; }
    void SetCommand(int command) { m_command = command; }
    // Null when there is no data.
    const unsigned char* GetCommandData() const;
    void SetCommandData(const unsigned char* data, size_t size);
    size_t GetCommandDataSize() const { return m_data.size(); }

    void data(PacketData* out) const override;
    size_t size() const override { return kFixedSize + m_data.size(); }
    PacketType type() const override { return PACKET_COMMAND; }

private:
    int m_id;
    Type m_type;
    ReturnCode m_code;
    char m_priority;
    int m_command;
    std::vector<unsigned char> m_data;
};

}  // namespace zolt
