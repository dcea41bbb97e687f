/*
 * Turns raw bytes into a DecodedDatagram for display: type name, flags, size and one named field
 * per payload value, each tagged Text, Word or Number. DecodeDatagram rejects anything shorter
 * than a header, Decoder::Header checks magic and size field, and only with matching magic does
 * Payload choose a per-type parser. A wrong size field is recorded, but the payload is still
 * decoded, and only the first problem is kept.
 */
#include "zolt/datagramfields.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "zolt/capabilities.h"
#include "zolt/coding.h"
#include "zolt/command.h"
#include "zolt/commandcodes.h"
#include "zolt/datagram.h"
#include "zolt/initrecord.h"
#include "zolt/message.h"

namespace zolt {
namespace {

// PacketTypeName indexes this table by the type byte, so entry n names type n.
const char* const kTypeNames[] = {"INIT", "BYE", "PING", "STATUS", "MESSAGE", "COMMAND"};

std::string HexNumber(unsigned long value, int digits) {
    char text[24];
    // Pads to the given number of hex digits without cutting wider values: (5, 8) gives
    // "0x00000005". Twenty-four bytes hold "0x", sixteen digits and the terminator.
    std::snprintf(text, sizeof text, "0x%0*lx", digits, value);
    return text;
}

std::string CommandName(int command) {
    switch (command) {
        case kCapabilitiesCommand:
            return "capabilities";
        case kChatLineCommand:
            return "chat-line";
        default:
            return "other";
    }
}

// Fills one DecodedDatagram; the first problem found is the one reported.
class Decoder {
public:
    explicit Decoder(DecodedDatagram& out) : m_out(out) {}

    // False when the bytes are not a datagram of this protocol at all.
    bool Header(const unsigned char* data, size_t size);
    void Payload(unsigned type, const unsigned char* payload, size_t size);

private:
    void Status(const unsigned char* payload, size_t size);
    void Command(const unsigned char* payload, size_t size);
    void CommandData(const zolt::Command& command);
    // Fields appear in the order they are added.
    void Add(const char* name, const std::string& value, DatagramField::Kind kind) {
        m_out.fields.push_back(DatagramField{name, value, kind});
    }
    // Later problems are ignored, so the report names the earliest one found.
    void Problem(const std::string& problem) {
        if (!m_out.malformed) {
            m_out.malformed = true;
            m_out.problem = problem;
        }
    }

    DecodedDatagram& m_out;
};

// The engine drops a datagram without the magic or whose size field is not its length.
bool Decoder::Header(const unsigned char* data, size_t size) {
    // The caller has already checked for a full header, so the magic and size field are in bounds.
    // Without magic, the payload is not decoded at all.
    if (std::memcmp(data + kMagicOffset, kMagic, sizeof kMagic) != 0) {
        Problem("no-magic");
        return false;
    }
    if (!IsValidDatagram(data, size)) {
        // Shown signed, as IsValidDatagram reads it: a field of 40000 shows as -25536.
        const int16_t field = static_cast<int16_t>(DecodeFixed16(data + kSizeOffset));
        Problem("size-field-says-" + std::to_string(field));
    }
    return true;
}

void Decoder::Payload(unsigned type, const unsigned char* payload, size_t size) {
    switch (type) {
        case PACKET_INIT:
            Add("nick", ReadInitName(payload, size), DatagramField::Kind::Text);
            break;
        case PACKET_STATUS:
            Status(payload, size);
            break;
        case PACKET_MESSAGE:
            Add("text", Message(payload, size).GetBody(), DatagramField::Kind::Text);
            break;
        case PACKET_COMMAND:
            Command(payload, size);
            break;
        default:
            break;  // BYE and PING carry nothing; unknown types are shown by name and size
    }
}

void Decoder::Status(const unsigned char* payload, size_t size) {
    // The Status constructor would accept an empty payload as Unknown; the decoder flags it
    // instead.
    if (size == 0) {
        Problem("status-without-its-type");
        return;
    }
    const zolt::Status status(payload, size);
    Add("status", StatusTypeName(status.GetType()), DatagramField::Kind::Word);
    // The raw number is shown as well, since every value outside the three named types shows as
    // "unknown".
    Add("status_type", std::to_string(static_cast<int>(status.GetType())),
        DatagramField::Kind::Number);
    Add("description", status.GetDescription(), DatagramField::Kind::Text);
}

void Decoder::Command(const unsigned char* payload, size_t size) {
    // The Command constructor would quietly fall back to defaults here, so the short payload is
    // flagged instead.
    if (size < zolt::Command::kFixedSize) {
        Problem("shorter-than-a-command");
        return;
    }
    const zolt::Command command(payload, size);
    const bool response = command.GetType() == zolt::Command::Response;
    using Kind = DatagramField::Kind;
    // Casting to uint32_t before widening keeps a negative id at eight hex digits rather than
    // sign-extending to sixteen.
    Add("id", HexNumber(static_cast<uint32_t>(command.GetID()), 8), Kind::Number);
    Add("kind", response ? "response" : "query", Kind::Word);
    Add("code", std::to_string(command.GetReturnCode()), Kind::Number);
    Add("priority", std::to_string(static_cast<int>(command.GetPriority())), Kind::Number);
    Add("command", HexNumber(static_cast<uint32_t>(command.GetCommand()), 8), Kind::Number);
    Add("name", CommandName(command.GetCommand()), Kind::Word);
    CommandData(command);
}

// The data of dravik's own commands by field; of any other, its length.
void Decoder::CommandData(const zolt::Command& command) {
    using Kind = DatagramField::Kind;
    const unsigned char* data = command.GetCommandData();
    const size_t size = command.GetCommandDataSize();
    const bool response = command.GetType() == zolt::Command::Response;
    if (command.GetCommand() == kCapabilitiesCommand) {
        // Short or missing data parses as version 0 with no features.
        const Capabilities offered = Capabilities::Parse(data, size);
        Add("version", std::to_string(offered.Version()), Kind::Number);
        Add("receipts", offered.Has(Capabilities::ChatLineReceipts) ? "yes" : "no", Kind::Word);
    } else if (command.GetCommand() == kChatLineCommand && !response) {
        Add("text", std::string(reinterpret_cast<const char*>(data), size), Kind::Text);
    } else {
        Add("data", std::to_string(size), Kind::Number);
    }
}

}  // namespace

DecodedDatagram DecodeDatagram(const unsigned char* data, size_t size) {
    DecodedDatagram decoded;
    decoded.size = size;
    // Nothing of the header is read, so flags stay unset.
    if (size < kHeaderSize) {
        decoded.type = "SHORT";
        decoded.malformed = true;
        decoded.problem = "shorter-than-a-header";
        return decoded;
    }
    decoded.type = PacketTypeName(PacketTypeOf(data));
    decoded.flags = PacketFlagsOf(data);
    Decoder decoder(decoded);
    if (decoder.Header(data, size)) {
        decoder.Payload(PacketTypeOf(data), data + kHeaderSize, size - kHeaderSize);
    }
    return decoded;
}

std::string PacketTypeName(unsigned type) {
    // Types beyond the table show by number, so 9 gives "TYPE-9".
    if (type < sizeof kTypeNames / sizeof kTypeNames[0]) {
        return kTypeNames[type];
    }
    return "TYPE-" + std::to_string(type);
}

std::vector<std::string> PacketFlagNames(unsigned flags) {
    std::vector<std::string> names;
    if (flags & FLAG_ALL) {
        names.push_back("ALL");
    }
    if (flags & FLAG_CRP) {
        names.push_back("CRP");
    }
    // Any bits other than ALL and CRP are gathered into one two-digit hex entry after the names.
    const unsigned other = flags & ~static_cast<unsigned>(FLAG_ALL | FLAG_CRP);
    if (other != 0) {
        names.push_back(HexNumber(other, 2));
    }
    return names;
}

std::string StatusTypeName(Status::Type type) {
    switch (type) {
        case Status::Available:
            return "available";
        case Status::Away:
            return "away";
        case Status::Busy:
            return "busy";
        // Unknown and every raw value outside the three named types, such as 7, end here.
        default:
            return "unknown";
    }
}

}  // namespace zolt
