#include "textconv.h"

#include <wx/strconv.h>

namespace vemba {

wxString FromEngineText(const std::string& text) {
    return wxString(text.data(), wxConvLibc, text.size());
}

std::string ToEngineText(const wxString& text) {
    const wxCharBuffer converted = text.mb_str(wxConvLibc);
    if (!converted.data()) {
        return std::string();
    }
    return std::string(converted.data(), converted.length());
}

}  // namespace vemba
