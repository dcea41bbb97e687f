/*
 * Maps each character of a peer's text to one that displays as itself. Replaced walks the text
 * once, and Shown picks the control picture or the replacement character for any single code
 * point. ShownLine, ShownLines and ShownLabel differ only in whether line breaks and tabs pass
 * through and whether "&" is doubled.
 */
#include "showntext.h"

namespace vemba {

namespace {

const wxUint32 ReplacementCharacter = 0xFFFD;
// SYMBOL FOR NULL; the other C0 pictures follow it in order.
const wxUint32 ControlPictures = 0x2400;
const wxUint32 DeletePicture = 0x2421;

bool ReordersText(wxUint32 c) {
    return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

bool BreaksLine(wxUint32 c) {
    return c == 0x2028 || c == 0x2029;
}

// The character shown for c: c itself when it is safe to show.
wxUint32 Shown(wxUint32 c) {
    // Example: tab, 0x09, becomes 0x2409, since the pictures follow the controls in the same
    // order.
    if (c < 0x20) return ControlPictures + c;
    if (c == 0x7F) return DeletePicture;
    if ((c >= 0x80 && c < 0xA0) || ReordersText(c) || BreaksLine(c)) return ReplacementCharacter;
    return c;
}

wxString Replaced(const wxString& text, bool keepLineBreaks) {
    wxString shown;
    shown.reserve(text.length());
    for (wxString::const_iterator it = text.begin(); it != text.end(); ++it) {
        const wxUint32 c = (*it).GetValue();
        if (keepLineBreaks && c == '\r') {
            wxString::const_iterator next = it + 1;
            // Skipping the LF makes CR LF one LF; a lone CR still yields LF.
            if (next != text.end() && *next == '\n') ++it;
            shown += wxUniChar('\n');
        } else if (keepLineBreaks && (c == '\n' || c == '\t')) {
            shown += wxUniChar(c);
        } else {
            shown += wxUniChar(Shown(c));
        }
    }
    return shown;
}

}  // namespace

wxString ShownLine(const wxString& text) {
    return Replaced(text, false);
}

wxString ShownLines(const wxString& text) {
    return Replaced(text, true);
}

wxString ShownLabel(const wxString& text) {
    wxString label = ShownLine(text);
    label.Replace("&", "&&");
    return label;
}

}  // namespace vemba
