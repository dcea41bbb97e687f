/*
 * Converts between engine byte strings and toolkit text as UTF-8. ReadUtf8 decodes one character
 * at a position and reports its length, whether it is valid and whether the bytes ended inside it.
 * DecodeUtf8 turns each invalid sequence into U+FFFD, and for names it drops a sequence cut off by
 * the end. Encoding goes through AppendUtf8, which refuses surrogates and values above U+10FFFF.
 * CutEngineText shortens bytes to a limit without splitting a valid character.
 */
#include "textconv.h"

namespace vemba {

namespace {

const wxUint32 ReplacementCharacter = 0xFFFD;

// One character read from the start of a UTF-8 sequence.
struct Utf8Step {
    wxUint32 codePoint;  // ReplacementCharacter when not valid
    size_t length;       // the character's bytes, or the longest valid start of one (at least 1)
    bool valid;
    bool cutByEnd;  // a valid start that the end of the bytes interrupted
};

// Reads the character at bytes[at] by the table of well-formed UTF-8 byte sequences, where
// the second byte's range rules out overlong forms, surrogates and values above U+10FFFF.
Utf8Step ReadUtf8(const std::string& bytes, size_t at) {
    const unsigned char lead = static_cast<unsigned char>(bytes[at]);
    if (lead < 0x80) {
        return {lead, 1, true, false};
    }
    size_t following = 0;
    wxUint32 codePoint = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        following = 1;
        codePoint = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        following = 2;
        codePoint = lead & 0x0F;
        // E0 needs A0..BF next, since lower would be overlong; ED needs 80..9F, since higher would
        // be a surrogate.
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        following = 3;
        codePoint = lead & 0x07;
        // F0 needs 90..BF, since lower would be overlong; F4 needs 80..8F, which keeps the value
        // at or below U+10FFFF.
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return {ReplacementCharacter, 1, false, false};
    }
    size_t length = 1;
    for (; length <= following; ++length) {
        if (at + length == bytes.size()) {
            // length counts the lead and the continuation bytes read so far, e.g. E2 82 at the
            // very end gives length 2 with cutByEnd set.
            return {ReplacementCharacter, length, false, true};
        }
        const unsigned char next = static_cast<unsigned char>(bytes[at + length]);
        if (next < low || next > high) {
            // The bad byte is not counted, so decoding resumes at it: C3 41 gives U+FFFD of length
            // 1, then "A".
            return {ReplacementCharacter, length, false, false};
        }
        codePoint = (codePoint << 6) | (next & 0x3F);
        // Only the second byte has a narrowed range; later ones are always 80..BF.
        low = 0x80;
        high = 0xBF;
    }
    return {codePoint, length, true, false};
}

wxString DecodeUtf8(const std::string& bytes, bool dropCutEnd) {
    wxString text;
    text.reserve(bytes.size());
    for (size_t at = 0; at < bytes.size();) {
        const Utf8Step step = ReadUtf8(bytes, at);
        // Only a cut tail is dropped, so a name cut in mid-character loses those bytes rather than
        // ending in U+FFFD.
        if (dropCutEnd && step.cutByEnd) {
            break;
        }
        text += wxUniChar(step.codePoint);
        at += step.length;
    }
    return text;
}

// Appends the UTF-8 form of codePoint; false when it has none.
bool AppendUtf8(wxUint32 codePoint, std::string& bytes) {
    if (codePoint < 0x80) {
        bytes += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        bytes += static_cast<char>(0xC0 | (codePoint >> 6));
        bytes += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else if (codePoint >= 0xD800 && codePoint <= 0xDFFF) {
        return false;
    } else if (codePoint < 0x10000) {
        bytes += static_cast<char>(0xE0 | (codePoint >> 12));
        bytes += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        bytes += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else if (codePoint <= 0x10FFFF) {
        bytes += static_cast<char>(0xF0 | (codePoint >> 18));
        bytes += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
        bytes += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        bytes += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        return false;
    }
    return true;
}

}  // namespace

wxString FromEngineText(const std::string& text) {
    return DecodeUtf8(text, false);
}

wxString FromEngineName(const std::string& name) {
    return DecodeUtf8(name, true);
}

std::string ToEngineText(const wxString& text) {
    std::string bytes;
    // The result is ignored: text that cannot be encoded gives an empty string.
    TryToEngineText(text, bytes);
    return bytes;
}

bool TryToEngineText(const wxString& text, std::string& bytes) {
    bytes.clear();
    bytes.reserve(text.length());
    for (wxString::const_iterator it = text.begin(); it != text.end(); ++it) {
        // One code point that AppendUtf8 rejects empties the bytes and fails the whole text.
        if (!AppendUtf8(static_cast<wxUint32>((*it).GetValue()), bytes)) {
            bytes.clear();
            return false;
        }
    }
    return true;
}

std::string CutEngineText(const std::string& bytes, size_t maxBytes) {
    if (bytes.size() <= maxBytes) {
        return bytes;
    }
    size_t end = 0;
    while (end < bytes.size()) {
        const Utf8Step step = ReadUtf8(bytes, end);
        // An invalid byte is kept as one byte. Example: 61 C3 A9 with maxBytes 2 keeps "a", then
        // stops because the 2-byte character would end at 3.
        const size_t length = step.valid ? step.length : 1;
        if (end + length > maxBytes) {
            break;
        }
        end += length;
    }
    return bytes.substr(0, end);
}

std::string ToEngineDescription(const wxString& text) {
    return CutEngineText(ToEngineText(text), MaxDescriptionBytes);
}

std::string ToEngineName(const wxString& nick) {
    return CutEngineText(ToEngineText(nick), MaxNickBytes);
}

}  // namespace vemba
