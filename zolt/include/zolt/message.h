#pragma once

#include <string>

#include "zolt/packet.h"

namespace zolt {

// One chat message; the body is a byte string whose encoding the GUI decides.
class Message : public Packet {
public:
    Message() = default;
    explicit Message(const std::string& body);
    // Takes all size payload bytes as the body, NUL bytes included.
    Message(const PacketData* data, size_t size);
    Message(const Message&) = default;
    Message& operator=(const Message&) = default;

    std::string GetBody() const { return m_body; }
    void SetBody(const std::string& body) { m_body = body; }

    void data(PacketData* out) const override;
    size_t size() const override { return m_body.size(); }
    PacketType type() const override { return PACKET_MESSAGE; }

private:
    std::string m_body;
};

}  // namespace zolt
