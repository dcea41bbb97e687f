/*
 * Keeps the rows of a virtual report list in the control itself and hands the control each cell's
 * text when asked. SetRows swaps in a new set, changes the item count only when the number of rows
 * changes, and repaints.
 */
#include "textrowslist.h"

namespace vemba {

TextRowsList::TextRowsList(wxWindow* parent, wxWindowID id, const std::vector<Column>& columns)
    : wxListCtrl(parent, id, wxDefaultPosition, wxDefaultSize,
                 wxLC_REPORT | wxLC_VIRTUAL | wxLC_SINGLE_SEL) {
    for (size_t i = 0; i < columns.size(); ++i) {
        AppendColumn(columns[i].title, wxLIST_FORMAT_LEFT, columns[i].width);
    }
}

void TextRowsList::SetRows(Rows rows) {
    // Equal rows return before any repaint, so an unchanged update costs only the comparison.
    if (rows == m_rows) return;
    const bool countChanged = rows.size() != m_rows.size();
    m_rows.swap(rows);
    if (countChanged) {
        SetItemCount(static_cast<long>(m_rows.size()));
    }
    Refresh();
}

wxString TextRowsList::OnGetItemText(long item, long column) const {
    // A row or column out of range, such as a short row, shows as an empty cell.
    if (item < 0 || static_cast<size_t>(item) >= m_rows.size()) return wxString();
    const std::vector<wxString>& row = m_rows[static_cast<size_t>(item)];
    return column >= 0 && static_cast<size_t>(column) < row.size()
               ? row[static_cast<size_t>(column)]
               : wxString();
}

}  // namespace vemba
