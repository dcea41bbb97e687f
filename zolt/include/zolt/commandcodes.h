#pragma once

namespace zolt {

// The command codes of dravik's own COMMAND records (docs/protocol.md). High values with
// the letters "DK" in their upper bytes, far from the small numbers another implementation
// would pick first; on the wire (little-endian) 01 00 4B 44 and 02 00 4B 44.
// A query asks for the peer's Capabilities, and the response carries them.
const int kCapabilitiesCommand = 0x444B0001;
// A query carries one part of a chat line; the response is its receipt.
const int kChatLineCommand = 0x444B0002;

}  // namespace zolt
