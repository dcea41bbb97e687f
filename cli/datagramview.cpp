#include "datagramview.h"

#include <cstdio>

#include "peer.h"
#include "textformat.h"
#include "zolt/capabilities.h"
#include "zolt/command.h"
#include "zolt/commandcodes.h"
#include "zolt/datagram.h"
#include "zolt/initrecord.h"
#include "zolt/message.h"
#include "zolt/status.h"

namespace dravikcli {
namespace {

const char* const kTypeNames[] = {"INIT", "BYE", "PING", "STATUS", "MESSAGE", "COMMAND"};

std::string HexNumber(unsigned long value, int digits) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%0*lx", digits, value);
    return text;
}

std::string TypeName(unsigned type) {
    if (type < sizeof kTypeNames / sizeof kTypeNames[0]) {
        return kTypeNames[type];
    }
    return "TYPE-" + std::to_string(type);
}

std::vector<std::string> FlagNames(unsigned flags) {
    std::vector<std::string> names;
    if (flags & zolt::FLAG_ALL) {
        names.push_back("ALL");
    }
    if (flags & zolt::FLAG_CRP) {
        names.push_back("CRP");
    }
    const unsigned other = flags & ~static_cast<unsigned>(zolt::FLAG_ALL | zolt::FLAG_CRP);
    if (other != 0) {
        names.push_back(HexNumber(other, 2));
    }
    return names;
}

std::string CommandName(int command) {
    switch (command) {
        case zolt::kCapabilitiesCommand:
            return "capabilities";
        case zolt::kChatLineCommand:
            return "chat-line";
        default:
            return "other";
    }
}

}  // namespace

DatagramView::DatagramView(Direction direction, zolt::HostId host, const unsigned char* data,
                           size_t size)
    : m_direction(direction),
      m_address(host == 0 ? "all" : zolt::HostIdToString(host)),
      m_size(size) {
    if (size < zolt::kHeaderSize) {
        m_type = "SHORT";
        return;
    }
    m_type = dravikcli::TypeName(zolt::PacketTypeOf(data));
    m_flags = FlagNames(zolt::PacketFlagsOf(data));
    DecodePayload(zolt::PacketTypeOf(data), data + zolt::kHeaderSize, size - zolt::kHeaderSize);
}

void DatagramView::DecodePayload(unsigned type, const unsigned char* payload, size_t size) {
    switch (type) {
        case zolt::PACKET_INIT:
            Add("nick", zolt::ReadInitName(payload, size), Field::Text);
            break;
        case zolt::PACKET_STATUS: {
            if (size == 0) {
                break;
            }
            const zolt::Status status(payload, size);
            Add("status", StatusName(status), Field::Name);
            Add("status_type", std::to_string(static_cast<int>(status.GetType())), Field::Number);
            Add("description", status.GetDescription(), Field::Text);
            break;
        }
        case zolt::PACKET_MESSAGE:
            Add("text", zolt::Message(payload, size).GetBody(), Field::Text);
            break;
        case zolt::PACKET_COMMAND:
            DecodeCommand(payload, size);
            break;
        default:
            break;  // BYE and PING carry nothing; unknown types are shown by name and size
    }
}

void DatagramView::DecodeCommand(const unsigned char* payload, size_t size) {
    if (size < zolt::Command::kFixedSize) {
        Add("error", "shorter-than-a-command", Field::Name);
        return;
    }
    const zolt::Command command(payload, size);
    const bool response = command.GetType() == zolt::Command::Response;
    Add("id", HexNumber(static_cast<uint32_t>(command.GetID()), 8), Field::Number);
    Add("kind", response ? "response" : "query", Field::Name);
    Add("code", std::to_string(command.GetReturnCode()), Field::Number);
    Add("priority", std::to_string(static_cast<int>(command.GetPriority())), Field::Number);
    Add("command", HexNumber(static_cast<uint32_t>(command.GetCommand()), 8), Field::Number);
    Add("name", CommandName(command.GetCommand()), Field::Name);
    const unsigned char* data = command.GetCommandData();
    const size_t dataSize = command.GetCommandDataSize();
    if (command.GetCommand() == zolt::kCapabilitiesCommand) {
        const zolt::Capabilities offered = zolt::Capabilities::Parse(data, dataSize);
        Add("version", std::to_string(offered.Version()), Field::Number);
        Add("receipts", offered.Has(zolt::Capabilities::ChatLineReceipts) ? "yes" : "no",
            Field::Name);
    } else if (command.GetCommand() == zolt::kChatLineCommand && !response) {
        Add("text", std::string(reinterpret_cast<const char*>(data), dataSize), Field::Text);
    } else {
        Add("data", std::to_string(dataSize), Field::Number);
    }
}

void DatagramView::Add(const std::string& name, const std::string& value, Field::Kind kind) {
    m_fields.push_back(Field{name, value, kind});
}

std::string DatagramView::Text() const {
    char head[64];
    std::snprintf(head, sizeof head, "%-3s %-15s %-7s", m_direction == Direction::In ? "in" : "out",
                  m_address.c_str(), m_type.c_str());
    std::string flags;
    for (const std::string& flag : m_flags) {
        flags += (flags.empty() ? "" : ",") + flag;
    }
    std::string line = std::string(head) + " flags=" + (flags.empty() ? "-" : flags) +
                       " size=" + std::to_string(m_size);
    for (const Field& field : m_fields) {
        line += " " + field.name + "=" +
                (field.kind == Field::Text ? JsonString(field.value) : field.value);
    }
    return line;
}

std::string DatagramView::Json() const {
    std::string flags;
    for (const std::string& flag : m_flags) {
        flags += (flags.empty() ? "" : ", ") + JsonString(flag);
    }
    std::string object =
        "{\"direction\": " + JsonString(m_direction == Direction::In ? "in" : "out") +
        ", \"address\": " + JsonString(m_address) + ", \"type\": " + JsonString(m_type) +
        ", \"flags\": [" + flags + "], \"size\": " + std::to_string(m_size);
    for (const Field& field : m_fields) {
        const bool bare = field.kind == Field::Number && field.value.compare(0, 2, "0x") != 0;
        object +=
            ", " + JsonString(field.name) + ": " + (bare ? field.value : JsonString(field.value));
    }
    return object + "}";
}

}  // namespace dravikcli
