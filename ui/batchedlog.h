#pragma once

#include <wx/colour.h>
#include <wx/string.h>
#include <wx/textctrl.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>

namespace vemba {

// A text control written in batches of coloured text that keeps at most a number of
// lines: each batch is one insertion, and the oldest entries leave from the top in one
// removal of at least a chunk of lines, so that a steady stream of text costs a removal
// only now and then. The chat window's pane and the protocol monitor's log.
class BatchedLog {
public:
    // A part of an entry in another colour than the control's default; offsets within
    // the entry's text.
    struct Span {
        size_t start = 0;
        size_t end = 0;
        wxColour colour;
    };
    // Text that goes into the control and leaves it whole, newlines included.
    struct Entry {
        wxString text;
        std::array<Span, 2> spans;
        size_t spanCount = 0;
        // What it counts against the limit: a chat line counts as one line whatever it
        // holds, a datagram as the lines of its dump.
        size_t lines = 1;
        // Names an entry whose end may change later (0: none), such as a chat line's
        // delivery mark.
        uint64_t key = 0;
    };
    // How text the log did not write (the control cleared or filled elsewhere) counts
    // against the limit: as one line, or as the lines the control shows of it.
    enum class ForeignText { OneLine, ItsLines };

    // control is not owned and outlives the log.
    BatchedLog(wxTextCtrl& control, size_t maxLines, size_t trimLines, ForeignText foreign);

    // Writes entries at the end in one insertion after making room for them, colours them
    // and keeps a selection where it was. The view is the caller's: the control follows
    // the end by itself only while the view is at the very bottom.
    void Write(const std::deque<Entry>& entries);
    // Replaces the last oldLength characters before the line end of the entry written with
    // key by text in colour; false when the entry has left the control (or never got in).
    bool AmendEnd(uint64_t key, size_t oldLength, const wxString& text, const wxColour& colour);

private:
    // What the control holds of one entry.
    struct Shown {
        long chars;
        size_t lines;
        uint64_t key;
    };

    void writeAtEnd(const wxString& text);
    // Gives the entries written from position start their colours.
    void colour(const std::deque<Entry>& entries, long start);
    // Makes room for lines more lines by removing the oldest entries; returns the
    // characters removed.
    long trimFor(size_t lines);
    // Forgets the entries' lengths when the control's text changed behind the log's back.
    void syncShown();

    wxTextCtrl& m_control;
    const size_t m_maxLines;
    const size_t m_trimLines;
    const ForeignText m_foreign;
    std::deque<Shown> m_shown;  // the control's entries, oldest first
    long m_shownChars;          // their characters: the control's length unless changed elsewhere
    size_t m_shownLines;
};

}  // namespace vemba
