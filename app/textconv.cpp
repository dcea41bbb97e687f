/*
 * Converts text between wxString and the engine's byte strings through wxConvLibc, the C library's
 * current locale encoding, and cuts byte strings to a size limit on character boundaries for
 * status descriptions.
 */
#include "textconv.h"

#include <wx/strconv.h>

#include <cwchar>

namespace vemba {

wxString FromEngineText(const std::string& text) {
    return wxString(text.data(), wxConvLibc, text.size());
}

std::string ToEngineText(const wxString& text) {
    std::string bytes;
    TryToEngineText(text, bytes);
    return bytes;
}

bool TryToEngineText(const wxString& text, std::string& bytes) {
    bytes.clear();
    if (text.empty()) {
        return true;
    }
    size_t length = 0;
    // length comes back as wxCONV_FAILED, or the buffer is null, when some character has no form
    // in the locale's encoding.
    const wxCharBuffer converted = wxConvLibc.cWC2MB(text.wc_str(), text.length(), &length);
    if (!converted.data() || length == wxCONV_FAILED) {
        return false;
    }
    bytes.assign(converted.data(), length);
    return true;
}

std::string CutEngineText(const std::string& bytes, size_t maxBytes) {
    if (bytes.size() <= maxBytes) {
        return bytes;
    }
    // Character by character in the C library's encoding, the one wxConvLibc converts to.
    std::mbstate_t state{};
    size_t end = 0;
    while (end < bytes.size()) {
        size_t length = std::mbrlen(bytes.data() + end, bytes.size() - end, &state);
        if (length == static_cast<size_t>(-1) || length == static_cast<size_t>(-2)) {
            // Not a character of the encoding: each such byte stands alone.
            state = std::mbstate_t{};
            length = 1;
        } else if (length == 0) {
            length = 1;  // a NUL character
        }
        // In a UTF-8 locale, cutting "aé€" (6 bytes) to 4: a ends at 1, é at 3, € would end at 6,
        // so the result is "aé".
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

}  // namespace vemba
