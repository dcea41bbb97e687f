#pragma once

#include <wx/string.h>

namespace vemba {

// Texts from peers (nicks, descriptions, lines) as the toolkit may show them. A peer chooses
// every byte: a control character would break a row or a title, a bidirectional override
// would turn the rest of a label around, and "&" means a mnemonic to labels. Each function
// gives a text that is shown as it is, with one visible character for each of these.

// One line: C0 controls (newline and tab included) as their pictures (U+2400..U+241F), DEL as
// U+2421, C1 controls, bidirectional embeddings, overrides and isolates and the line and
// paragraph separators as U+FFFD. For titles, rows, tooltips, status texts and notifications.
wxString ShownLine(const wxString& text);
// As ShownLine, but line breaks and tabs stay (CR LF and a lone CR become LF): for the
// transcript, where a line may hold several and be laid out with tabs.
wxString ShownLines(const wxString& text);
// As ShownLine, for a label that reads "&" as the mark of a mnemonic: each "&" is doubled.
wxString ShownLabel(const wxString& text);

}  // namespace vemba
