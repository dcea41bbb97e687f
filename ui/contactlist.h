#pragma once

#include <wx/bitmap.h>
#include <wx/font.h>
#include <wx/vlbox.h>

#include <array>
#include <functional>
#include <optional>
#include <vector>

#include "contactlistitem.h"
#include "peerlist.h"
#include "services.h"
#include "zolt/defs.h"

namespace vemba {

class ChatWindow;

// The owner-drawn peer list of the main window: a status icon, the nickname, the address
// and an optional second line with the status description per row, in the theme's colours,
// each row explaining itself in a tooltip. Several rows can be selected (Ctrl and Shift
// click). A filter shows only the rows whose nick or address contains its text. Owns the
// chat window of every row.
//
// Items and rows: m_items holds every peer, in the order they came ("item" indices, which
// never change while the program runs); the list shows the items that pass the filter
// ("rows"). Every function here takes and gives item indices; only the toolkit's own calls
// (GetItemRect, IsSelected, ...) speak of rows. Double-click events leave the list with the
// item index in their int.
class ContactList : public wxVListBox, public PeerList {
public:
    ContactList();
    ~ContactList() override;

    // Creates the fonts and loads the four status icons from the resource bundle.
    void Init();
    bool Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style,
                const wxString& name);

    // What the chat windows the list creates work with; set before the first is created.
    void SetServices(Services services) { m_services.emplace(services); }

    // Appends an item and returns its index.
    int Insert(const ContactListItem& item) override;
    // Drops the item; its chat window is left alone.
    void Remove(int index);
    // To be called after items were changed in place: the filter is applied again, and the
    // list repainted.
    void RowsChanged() override;

    // Shows only the items whose nick or dotted address contains text, ignoring case; an
    // empty text shows every item. Selected items that still show stay selected.
    void SetFilter(const wxString& text);
    const wxString& GetFilter() const { return m_filter; }
    // The item shown at row, or -1; the row of item, or -1 when the filter hides it.
    int ItemAt(int row) const;
    int RowOf(int item) const;
    // The items of the selected rows, top to bottom.
    std::vector<int> SelectedItems() const;
    // The item of the row with the keyboard focus, or -1.
    int CurrentItem() const;
    // Selects the item's row alone and gives it the keyboard focus.
    void SelectOnly(int item);

    // A row's tooltip: nick, status with description, address.
    static wxString TooltipFor(const ContactListItem& item);

    // The row's chat window, created hidden on first use and prepared (see
    // SetWindowPreparer).
    ChatWindow* GetChatWindow(int index);
    // The item's chat window, or null while it has none.
    static ChatWindow* WindowOf(const ContactListItem& item);
    // Runs on every chat window the list creates: the main window gives it its history and
    // the lines held for its row.
    void SetWindowPreparer(std::function<void(ContactListItem&, ChatWindow&)> prepare) {
        m_prepareWindow = std::move(prepare);
    }

    wxBorder GetDefaultBorder() const override { return wxBORDER_NONE; }

    // Ids of the row menu's own entries (its "Message to several..." entry carries the main
    // window's menu id, so that the main window handles it).
    static const int OpenChatId;
    static const int CopyAddressId;
    static const int CopyNickId;

protected:
    void OnDrawItem(wxDC& dc, const wxRect& rect, size_t n) const override;
    wxCoord OnMeasureItem(size_t n) const override;
    void OnPaint(wxPaintEvent& event);
    // Enter on a row does what a double click does: opens its chat.
    void OnKeyDown(wxKeyEvent& event);
    void OnDoubleClick(wxCommandEvent& event);
    void OnMotion(wxMouseEvent& event);
    void OnContextMenu(wxContextMenuEvent& event);
    void OnOpenChat(wxCommandEvent& event);
    void OnCopyAddress(wxCommandEvent& event);
    void OnCopyNick(wxCommandEvent& event);

private:
    // Height of a row's first line, and the nickname's offset from the icon's left edge.
    static constexpr int LineHeight = 16;
    static constexpr int NameIndent = 18;

    const wxBitmap& iconFor(zolt::Status::Type type) const;
    void paintEmptyMessage();
    bool passesFilter(const ContactListItem& item) const;
    // Applies the filter again to the items, which may have changed.
    void applyFilter();
    // The rows for the filter, with the given items selected and current where shown.
    void rebuildRows(const std::vector<int>& selected, int current);
    void sendOpen(int item);
    void copyToClipboard(const wxString& text);
    // The texts of the selected items, one a line.
    wxString selectedTexts(const std::function<wxString(const ContactListItem&)>& text) const;

    // The name of a row with unread lines, bold, and its count after it.
    wxString nameShown(const ContactListItem& item) const;

    std::function<void(ContactListItem&, ChatWindow&)> m_prepareWindow;
    std::optional<Services> m_services;
    wxString m_filter;           // lower case; empty: every item shows
    std::vector<int> m_rows;     // the items shown, while there is a filter
    bool m_refilterDue = false;  // the filter is to be applied again after this batch
    int m_tooltipItem = -1;      // the item whose tooltip is set
    wxFont m_nameFont;
    wxFont m_unreadFont;
    wxFont m_descFont;
    int m_nameHeight = 0;
    int m_descHeight = 0;
    std::array<wxBitmap, 4> m_statusIcons;  // indexed by status type 0 to 3

    wxDECLARE_EVENT_TABLE();
};

}  // namespace vemba
