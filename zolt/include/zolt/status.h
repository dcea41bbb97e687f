#pragma once

#include <string>

#include "zolt/packet.h"

namespace zolt {

// Presence status of a peer: a type and a free-text description.
class Status : public Packet {
public:
    // Fixed to int: a peer may send any type value 0-255, and it is kept as it came.
    enum Type : int { Unknown = 0, Available = 1, Away = 2, Busy = 3 };

    Status();
    Status(Type type, const std::string& desc);
    // Parses a status payload. byte 0 is the type, stored unchecked (any value 0-255);
    // the rest is the description. An empty payload gives Unknown with no description.
    Status(const PacketData* data, size_t size);
    Status(const Status&) = default;
    Status& operator=(const Status&) = default;

    Type GetType() const { return m_type; }
    void SetType(Type type) { m_type = type; }
    std::string GetDescription() const { return m_desc; }
    void SetDescription(const std::string& desc) { m_desc = desc; }

    void data(PacketData* out) const override;
    size_t size() const override { return 1 + m_desc.size(); }
    PacketType type() const override { return PACKET_STATUS; }

private:
    Type m_type;
    std::string m_desc;
};

}  // namespace zolt
