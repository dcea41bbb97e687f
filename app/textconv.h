#pragma once

#include <wx/string.h>

#include <string>

namespace vemba {

// Texts cross between the GUI and the engine in the C library's current multibyte
// encoding (the locale's); a text that cannot be converted becomes empty.
wxString FromEngineText(const std::string& text);
std::string ToEngineText(const wxString& text);
// As ToEngineText, but tells a text that cannot be converted (false) from an empty one.
bool TryToEngineText(const wxString& text, std::string& bytes);

}  // namespace vemba
