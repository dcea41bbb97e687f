#pragma once

#include <cstddef>
#include <cstdint>

namespace zolt {

// What a peer can do beyond the base format, as it says in the data of its COMMAND
// answering a capability query (docs/protocol.md):
//   0  uint16 LE  version of the record (1)
//   2  uint32 LE  feature bits
// Longer data is read as far as these fields; unknown bits are ignored.
class Capabilities {
public:
    enum Feature : uint32_t {
        // Chat lines as COMMAND records with receipts, retries and duplicate suppression.
        ChatLineReceipts = 1u << 0,
    };

    static constexpr uint16_t kVersion = 1;
    static constexpr size_t kSize = 6;

    Capabilities(uint16_t version, uint32_t features) : m_version(version), m_features(features) {}

    // What this engine offers.
    static Capabilities Own() { return Capabilities(kVersion, ChatLineReceipts); }
    // Reads a record; nothing (version 0, no features) from fewer than kSize bytes.
    static Capabilities Parse(const unsigned char* data, size_t size);

    uint16_t Version() const { return m_version; }
    bool Has(Feature feature) const { return (m_features & feature) != 0; }
    // Writes kSize bytes.
    void Encode(unsigned char* out) const;

private:
    uint16_t m_version;
    uint32_t m_features;
};

}  // namespace zolt
