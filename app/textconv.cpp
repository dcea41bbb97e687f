#include "textconv.h"

#include <wx/strconv.h>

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
    const wxCharBuffer converted = wxConvLibc.cWC2MB(text.wc_str(), text.length(), &length);
    if (!converted.data() || length == wxCONV_FAILED) {
        return false;
    }
    bytes.assign(converted.data(), length);
    return true;
}

}  // namespace vemba
