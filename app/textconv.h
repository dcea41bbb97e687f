#pragma once

#include <wx/string.h>

#include <string>

#include "zolt/packet.h"

namespace vemba {

// Texts cross between the GUI and the engine in the C library's current multibyte
// encoding (the locale's); a text that cannot be converted becomes empty.
wxString FromEngineText(const std::string& text);
std::string ToEngineText(const wxString& text);
// As ToEngineText, but tells a text that cannot be converted (false) from an empty one.
bool TryToEngineText(const wxString& text, std::string& bytes);

// The longest status description one datagram holds: after the header and the type byte.
const size_t MaxDescriptionBytes = zolt::kMaxDatagramSize - zolt::kHeaderSize - 1;

// bytes (in the engine's encoding) cut to at most maxBytes without splitting a character.
std::string CutEngineText(const std::string& bytes, size_t maxBytes);
// A status description as the engine sends it: converted, then cut to MaxDescriptionBytes
// (a longer one would fit no datagram, and every status would fail to send).
std::string ToEngineDescription(const wxString& text);

}  // namespace vemba
