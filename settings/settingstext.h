#pragma once

#include <wx/string.h>

#include <string>
#include <vector>

namespace vemba {

// The settings file's text as the parser may take it. The parser skips a line it cannot
// read with a message box and keeps it for the next write, so such lines are taken out
// here and named instead: lines that are not UTF-8 text (or hold a NUL), and lines that are
// neither blank, a comment ("#" or ";"), a "[group]" header nor a "name=value" entry with
// a name. A backslash escapes the character after it: "\]" closes no group, "\=" ends no
// name.
struct SettingsText {
    struct Skipped {
        size_t line;    // counted from 1, as an editor shows it
        wxString why;   // for the user
        wxString text;  // the line, when it is text
    };

    std::string readable;  // the other lines in their order, UTF-8, each ending in '\n'
    std::vector<Skipped> skipped;
};

// Lines end at "\n", "\r\n" or a lone "\r"; a UTF-8 byte order mark at the start is dropped.
SettingsText ScanSettingsText(const std::string& bytes);

// text for a message line: control characters as \xNN (a broken file must not drive the
// terminal), and at most maxChars characters, "..." marking a cut.
wxString Printable(const wxString& text, size_t maxChars = 60);

}  // namespace vemba
