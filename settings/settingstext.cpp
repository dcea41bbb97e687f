#include "settingstext.h"

#include <wx/strconv.h>

namespace vemba {

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\v' || c == '\f';
}

bool IsUtf8(const std::string& line) {
    return line.empty() ||
           wxConvUTF8.ToWChar(nullptr, 0, line.data(), line.size()) != wxCONV_FAILED;
}

// Whether an entry's name, as written before its "=", names anything: blanks at its end do
// not count, and a backslash stands for the character after it (or for nothing at the end).
bool HasName(const std::string& written) {
    size_t end = written.size();
    while (end > 0 && IsBlank(written[end - 1])) {
        --end;
    }
    return end > 1 || (end == 1 && written[0] != '\\');
}

// Whether the parser reads the line: blank, a comment, a header with its closing "]" or
// an entry with its "=" after a name. Only ASCII bytes matter, and in UTF-8 those never
// occur inside another character.
bool IsReadable(const std::string& line) {
    size_t start = 0;
    while (start < line.size() && IsBlank(line[start])) {
        ++start;
    }
    if (start == line.size() || line[start] == '#' || line[start] == ';') {
        return true;
    }
    const bool header = line[start] == '[';
    const char wanted = header ? ']' : '=';
    for (size_t i = header ? start + 1 : start; i < line.size(); ++i) {
        if (line[i] == '\\') {
            ++i;
        } else if (line[i] == wanted) {
            return header || HasName(line.substr(start, i - start));
        }
    }
    return false;
}

// The lines of bytes, without their ends.
std::vector<std::string> SplitLines(const std::string& bytes) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < bytes.size()) {
        const size_t end = bytes.find_first_of("\r\n", start);
        if (end == std::string::npos) {
            lines.push_back(bytes.substr(start));
            break;
        }
        lines.push_back(bytes.substr(start, end - start));
        start = end + (bytes.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    }
    return lines;
}

}  // namespace

SettingsText ScanSettingsText(const std::string& bytes) {
    static const std::string byteOrderMark = "\xEF\xBB\xBF";
    const size_t start = bytes.compare(0, 3, byteOrderMark) == 0 ? 3 : 0;
    const std::vector<std::string> lines = SplitLines(bytes.substr(start));

    SettingsText text;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (!IsUtf8(line)) {
            text.skipped.push_back({i + 1, "not UTF-8 text", wxString()});
        } else if (line.find('\0') != std::string::npos) {
            // The parser would see the line end there, and the rest vanish from the file.
            text.skipped.push_back({i + 1, "holds a NUL byte", wxString()});
        } else if (!IsReadable(line)) {
            text.skipped.push_back(
                {i + 1, "neither \"[group]\" nor \"name=value\"", wxString::FromUTF8(line)});
        } else {
            text.readable += line;
            text.readable += '\n';
        }
    }
    return text;
}

wxString Printable(const wxString& text, size_t maxChars) {
    wxString shown;
    size_t count = 0;
    for (wxString::const_iterator it = text.begin(); it != text.end(); ++it, ++count) {
        if (count == maxChars) {
            return shown + "...";
        }
        const wxUniChar c = *it;
        if (c < 0x20 || (c >= 0x7F && c < 0xA0)) {
            shown += wxString::Format("\\x%02X", static_cast<unsigned>(c.GetValue()));
        } else {
            shown += c;
        }
    }
    return shown;
}

}  // namespace vemba
