#pragma once

#include <wx/string.h>

#include <string>

#include "zolt/packet.h"

namespace vemba {

// Texts cross between the GUI and the engine in UTF-8, whatever the C library's locale: it
// is what peers send, and a text must read the same on every machine.

// bytes as UTF-8. Every invalid or incomplete sequence becomes one U+FFFD, so a peer's text
// never disappears; overlong forms, surrogates and values above U+10FFFF are invalid. NUL
// bytes stay NUL characters.
wxString FromEngineText(const std::string& text);
// A name from the engine's fixed-size name field: the sender may have cut it inside its
// last character, and that incomplete end is dropped instead of shown as U+FFFD. Anything
// else as FromEngineText.
wxString FromEngineName(const std::string& name);
// text as UTF-8; empty when it has no UTF-8 form (a lone surrogate).
std::string ToEngineText(const wxString& text);
// As ToEngineText, but tells a text that cannot be converted (false) from an empty one.
bool TryToEngineText(const wxString& text, std::string& bytes);

// The longest status description one datagram holds: after the header and the type byte.
const size_t MaxDescriptionBytes = zolt::kMaxDatagramSize - zolt::kHeaderSize - 1;
// The announcement's name field; a longer nick would be cut by the engine.
const size_t MaxNickBytes = 32;

// bytes (UTF-8) cut to at most maxBytes without splitting a character. A byte that is no
// part of a valid character stands alone.
std::string CutEngineText(const std::string& bytes, size_t maxBytes);
// A status description as the engine sends it: converted, then cut to MaxDescriptionBytes
// (a longer one would fit no datagram, and every status would fail to send).
std::string ToEngineDescription(const wxString& text);
// A nick as the engine announces it: converted, then cut to MaxNickBytes at a character
// boundary, so that peers never receive a split character.
std::string ToEngineName(const wxString& nick);

}  // namespace vemba
