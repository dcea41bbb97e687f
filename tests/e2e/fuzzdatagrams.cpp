#include "fuzzdatagrams.h"

#include <algorithm>

#include "hostiletexts.h"
#include "zolt/coding.h"
#include "zolt/commandcodes.h"
#include "zolt/packet.h"

namespace {

// INIT payload: the nick in a 32-byte field, then a 256-byte key field.
const size_t kNickField = 32;
const size_t kKeyField = 256;
// Payload bytes a datagram can carry.
const size_t kMaxPayload = zolt::kMaxDatagramSize - zolt::kHeaderSize;
// COMMAND payload: id, flags, three zero bytes, command code; then the data.
const size_t kCommandFixedPart = 12;
// Types past the protocol's last, which a receiver must drop.
const int kFirstUnknownType = zolt::PACKET_COMMAND + 1;

std::string Padded(std::string text, size_t size) {
    text.resize(size, '\0');
    return text;
}

}  // namespace

DatagramBytes Framed(unsigned char flags, unsigned char type, const std::string& payload) {
    DatagramBytes datagram(zolt::kHeaderSize + payload.size());
    std::copy(std::begin(zolt::kMagic), std::end(zolt::kMagic), datagram.begin());
    datagram[zolt::kFlagsOffset] = flags;
    datagram[zolt::kTypeOffset] = type;
    zolt::EncodeFixed16(&datagram[zolt::kSizeOffset], static_cast<uint16_t>(datagram.size()));
    std::copy(payload.begin(), payload.end(), datagram.begin() + zolt::kHeaderSize);
    return datagram;
}

DatagramBytes FrozenChatInit() {
    const std::string payload = Padded(hostile::FrozenChatName(), kNickField + kKeyField);
    return Framed(0xe6, zolt::PACKET_INIT, payload);
}

DatagramBytes FuzzDatagrams::Any() {
    std::uniform_int_distribution<int> known(zolt::PACKET_INIT, zolt::PACKET_COMMAND);
    std::uniform_int_distribution<int> unknown(kFirstUnknownType, 255);
    const int type =
        std::bernoulli_distribution(0.05)(m_random) ? unknown(m_random) : known(m_random);
    return OfType(type);
}

DatagramBytes FuzzDatagrams::AnyButInit() {
    DatagramBytes datagram;
    do {
        datagram = Any();
    } while (datagram.size() > zolt::kTypeOffset && datagram[zolt::kTypeOffset] == 0);
    return datagram;
}

DatagramBytes FuzzDatagrams::Rename() {
    const bool toAll = std::bernoulli_distribution(0.5)(m_random);
    return Framed(toAll ? zolt::FLAG_ALL : 0, zolt::PACKET_INIT, InitPayload());
}

DatagramBytes FuzzDatagrams::OfType(int type) {
    std::string payload;
    switch (type) {
        case zolt::PACKET_INIT:
            payload = InitPayload();
            break;
        case zolt::PACKET_BYE:
        case zolt::PACKET_PING:
            // Empty as they should be, or with bytes they should not carry.
            if (std::bernoulli_distribution(0.2)(m_random)) payload = Text(64);
            break;
        case zolt::PACKET_STATUS:
            payload = StatusPayload();
            break;
        case zolt::PACKET_MESSAGE:
            payload = Text(kMaxPayload);
            break;
        case zolt::PACKET_COMMAND:
            payload = CommandPayload();
            break;
        default:
            payload = Text(256);
            break;
    }
    DatagramBytes datagram = Framed(Flags(), static_cast<unsigned char>(type), payload);
    if (std::bernoulli_distribution(0.15)(m_random)) {
        Damage(datagram);
    }
    return datagram;
}

unsigned char FuzzDatagrams::Flags() {
    switch (std::uniform_int_distribution<int>(0, 3)(m_random)) {
        case 0:
            return 0;
        case 1:
            return zolt::FLAG_ALL;
        default:
            return static_cast<unsigned char>(m_random());
    }
}

std::string FuzzDatagrams::Text(size_t maxBytes) {
    // Cut anywhere, as a full field on the wire is: possibly inside a character.
    std::string text = hostile::Build(m_random);
    if (text.size() > maxBytes) text.resize(maxBytes);
    return text;
}

std::string FuzzDatagrams::InitPayload() {
    std::string payload = Padded(Text(kNickField), kNickField);
    // The key field: zeros as it should be, or anything.
    std::string key(kKeyField, '\0');
    if (std::bernoulli_distribution(0.2)(m_random)) {
        for (char& byte : key) byte = static_cast<char>(m_random());
    }
    payload += key;
    // Now and then the payload is cut short or runs on past the key field.
    switch (std::uniform_int_distribution<int>(0, 9)(m_random)) {
        case 0:
            payload.resize(std::uniform_int_distribution<size_t>(0, payload.size())(m_random));
            break;
        case 1:
            payload += Text(512);
            break;
        default:
            break;
    }
    return payload;
}

std::string FuzzDatagrams::StatusPayload() {
    // Mostly the known types, 1-3; any byte now and then.
    std::uniform_int_distribution<int> known(1, 3);
    const int type = std::bernoulli_distribution(0.2)(m_random)
                         ? static_cast<int>(m_random() & 0xff)
                         : known(m_random);
    return std::string(1, static_cast<char>(type)) + Text(kMaxPayload - 1);
}

std::string FuzzDatagrams::CommandPayload() {
    unsigned char fixed[kCommandFixedPart] = {};
    zolt::EncodeFixed32(fixed, m_random());
    // Query or response, any return code; sometimes any byte at all.
    fixed[4] = std::bernoulli_distribution(0.8)(m_random)
                   ? static_cast<unsigned char>(m_random() & 0x0f)
                   : static_cast<unsigned char>(m_random());
    uint32_t code = m_random();
    switch (std::uniform_int_distribution<int>(0, 3)(m_random)) {
        case 0:
            code = zolt::kCapabilitiesCommand;
            break;
        case 1:
        case 2:
            code = zolt::kChatLineCommand;
            break;
        default:
            break;
    }
    zolt::EncodeFixed32(fixed + 8, code);
    std::string payload(reinterpret_cast<const char*>(fixed), sizeof fixed);
    // Cut inside the fixed part now and then, else data: a capability record of any length
    // (words are random bytes) or a text.
    if (std::bernoulli_distribution(0.1)(m_random)) {
        payload.resize(std::uniform_int_distribution<size_t>(0, kCommandFixedPart)(m_random));
    } else if (code == static_cast<uint32_t>(zolt::kCapabilitiesCommand)) {
        const size_t size = std::uniform_int_distribution<size_t>(0, 12)(m_random);
        for (size_t i = 0; i < size; ++i) payload += static_cast<char>(m_random());
    } else {
        payload += Text(kMaxPayload - kCommandFixedPart);
    }
    return payload;
}

void FuzzDatagrams::Damage(DatagramBytes& datagram) {
    std::uniform_int_distribution<size_t> anywhere(0, datagram.size() - 1);
    switch (std::uniform_int_distribution<int>(0, 4)(m_random)) {
        case 0:  // a few bits flipped, the length field left as it was
            for (int flips = std::uniform_int_distribution<int>(1, 4)(m_random); flips > 0;
                 --flips) {
                datagram[anywhere(m_random)] ^= static_cast<unsigned char>(1u << (m_random() % 8));
            }
            break;
        case 1:  // a length field that does not match
            zolt::EncodeFixed16(&datagram[zolt::kSizeOffset], static_cast<uint16_t>(m_random()));
            break;
        case 2:  // cut short, the length field still the old one
            datagram.resize(anywhere(m_random));
            break;
        case 3:  // cut short (not below the header), the length field made to match
            datagram.resize(std::max(zolt::kHeaderSize, anywhere(m_random)));
            zolt::EncodeFixed16(&datagram[zolt::kSizeOffset],
                                static_cast<uint16_t>(datagram.size()));
            break;
        default:  // random bytes after the payload, up to the largest datagram
            while (datagram.size() < zolt::kMaxDatagramSize && m_random() % 8 != 0) {
                datagram.push_back(static_cast<unsigned char>(m_random()));
            }
            zolt::EncodeFixed16(&datagram[zolt::kSizeOffset],
                                static_cast<uint16_t>(datagram.size()));
            break;
    }
}
