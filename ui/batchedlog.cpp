#include "batchedlog.h"

namespace vemba {

BatchedLog::BatchedLog(wxTextCtrl& control, size_t maxLines, size_t trimLines, ForeignText foreign)
    : m_control(control),
      m_maxLines(maxLines),
      m_trimLines(trimLines),
      m_foreign(foreign),
      m_shownChars(0),
      m_shownLines(0) {}

void BatchedLog::Write(const std::deque<Entry>& entries) {
    size_t lines = 0;
    size_t length = 0;
    for (const Entry& entry : entries) {
        lines += entry.lines;
        length += entry.text.length();
    }
    long selectedFrom = 0;
    long selectedTo = 0;
    m_control.GetSelection(&selectedFrom, &selectedTo);
    syncShown();
    const long removed = trimFor(lines);

    wxString batch;
    batch.reserve(length);
    for (const Entry& entry : entries) batch += entry.text;
    const long start = m_control.GetLastPosition();
    writeAtEnd(batch);
    // The colours, only when the control took the text as it is (their offsets rely on it).
    if (m_control.GetLastPosition() == start + static_cast<long>(length)) {
        colour(entries, start);
        for (const Entry& entry : entries) {
            m_shown.push_back(
                Shown{static_cast<long>(entry.text.length()), entry.lines, entry.key});
            m_shownChars += m_shown.back().chars;
            m_shownLines += entry.lines;
        }
    }

    if (selectedFrom != selectedTo && selectedFrom >= removed) {
        m_control.SetSelection(selectedFrom - removed, selectedTo - removed);
    }
}

// Recent entries are the ones amended: the search starts from the end.
bool BatchedLog::AmendEnd(uint64_t key, size_t oldLength, const wxString& text,
                          const wxColour& colour) {
    if (key == 0) return false;
    syncShown();
    long end = m_shownChars;
    for (auto entry = m_shown.rbegin(); entry != m_shown.rend(); ++entry) {
        if (entry->key != key) {
            end -= entry->chars;
            continue;
        }
        // Before the entry's line end.
        const long to = end - 1;
        const long from = to - static_cast<long>(oldLength);
        if (from < end - entry->chars) return false;
        long selectedFrom = 0;
        long selectedTo = 0;
        m_control.GetSelection(&selectedFrom, &selectedTo);
        m_control.Replace(from, to, text);
        const long grown = static_cast<long>(text.length()) - static_cast<long>(oldLength);
        m_control.SetStyle(from, from + static_cast<long>(text.length()), wxTextAttr(colour));
        entry->chars += grown;
        m_shownChars += grown;
        if (selectedFrom != selectedTo) {
            const auto moved = [&](long at) { return at >= to ? at + grown : at; };
            m_control.SetSelection(moved(selectedFrom), moved(selectedTo));
        }
        return true;
    }
    return false;
}

// Written at the caret placed at the end: AppendText on GTK scrolls the new end into view
// whatever the reader is doing, while WriteText follows the end only when the view is at
// the very bottom.
void BatchedLog::writeAtEnd(const wxString& text) {
    const long end = m_control.GetLastPosition();
    m_control.SetSelection(end, end);
    m_control.WriteText(text);
}

// Last entry first: styling a range makes the control look for the next change of style
// after it, which is near once the entries after it are styled but at the end of the
// batch otherwise, so that first-to-last would cost the square of the batch's length.
// Only the text colour changes: the control's font and background stay.
void BatchedLog::colour(const std::deque<Entry>& entries, long start) {
    long end = start;
    for (const Entry& entry : entries) end += static_cast<long>(entry.text.length());
    for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry) {
        const long at = end - static_cast<long>(entry->text.length());
        for (size_t i = entry->spanCount; i-- > 0;) {
            const Span& span = entry->spans[i];
            m_control.SetStyle(at + static_cast<long>(span.start), at + static_cast<long>(span.end),
                               wxTextAttr(span.colour));
        }
        end = at;
    }
}

// Unlike a log kept whole, the oldest entries go so that the control's memory and work
// stay bounded; they go in one removal of at least m_trimLines lines, so that a steady
// stream costs a removal only now and then.
long BatchedLog::trimFor(size_t lines) {
    if (m_shownLines + lines <= m_maxLines) return 0;
    long chars = 0;
    size_t removedLines = 0;
    while (!m_shown.empty() && (m_shownLines + lines > m_maxLines || removedLines < m_trimLines)) {
        chars += m_shown.front().chars;
        removedLines += m_shown.front().lines;
        m_shownLines -= m_shown.front().lines;
        m_shown.pop_front();
    }
    m_control.Remove(0, chars);
    m_shownChars -= chars;
    return chars;
}

// Text the log did not write counts as one entry.
void BatchedLog::syncShown() {
    const long length = m_control.GetLastPosition();
    if (length == m_shownChars) return;
    m_shown.clear();
    m_shownChars = length;
    m_shownLines = 0;
    if (length == 0) return;
    m_shownLines =
        m_foreign == ForeignText::ItsLines ? static_cast<size_t>(m_control.GetNumberOfLines()) : 1;
    m_shown.push_back(Shown{length, m_shownLines, 0});
}

}  // namespace vemba
