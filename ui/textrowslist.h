#pragma once

#include <wx/listctrl.h>

#include <vector>

namespace vemba {

// A report list that shows rows of text it holds itself (a virtual list): replacing all rows
// costs a comparison and a repaint of the visible ones, whatever their number, so that a
// list of thousands can be refreshed several times a second.
class TextRowsList : public wxListCtrl {
public:
    typedef std::vector<std::vector<wxString>> Rows;
    struct Column {
        wxString title;
        int width;
    };

    TextRowsList(wxWindow* parent, wxWindowID id, const std::vector<Column>& columns);

    // Shows rows instead of the ones shown; nothing is redrawn when they are the same.
    void SetRows(Rows rows);
    const Rows& GetRows() const { return m_rows; }

protected:
    wxString OnGetItemText(long item, long column) const override;

private:
    Rows m_rows;
};

}  // namespace vemba
