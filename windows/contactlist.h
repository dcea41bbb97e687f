#pragma once

#include <wx/bitmap.h>
#include <wx/font.h>
#include <wx/vlbox.h>

#include <array>
#include <functional>
#include <vector>

#include "contactlistitem.h"
#include "zolt/defs.h"

namespace vemba {

class ChatWindow;

// The owner-drawn peer list of the main window: a status icon, the nickname, the address
// and an optional second line with the status description per row. Owns the chat window
// of every row.
class ContactList : public wxVListBox {
public:
    ContactList();
    ~ContactList() override;

    // Creates the fonts and loads the four status icons from the resource bundle.
    void Init();
    bool Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style,
                const wxString& name);

    // Appends a row and returns its index.
    int Insert(const ContactListItem& item);
    // Index of the first row of host, or -1.
    int Find(zolt::HostId host) const;
    // Drops the row; its chat window is left alone.
    void Remove(int index);
    // The row's chat window, created hidden on first use, prepared (see SetWindowPreparer)
    // and given the lines still held for it.
    ChatWindow* GetChatWindow(int index);
    // Runs on every chat window the list creates, before held lines reach it: the main
    // window gives it its history (and may take the held lines that the history holds).
    void SetWindowPreparer(std::function<void(ContactListItem&, ChatWindow&)> prepare) {
        m_prepareWindow = std::move(prepare);
    }
    // Keeps an incoming line for a row whose window does not exist yet (making one costs a
    // whole dialog, too much for every stranger of a flood); at most MaxHeldLines a row.
    void HoldLine(int index, const wxString& text);
    static const size_t MaxHeldLines = 100;

    wxBorder GetDefaultBorder() const override { return wxBORDER_NONE; }

    // The rows; the main window changes them in place and then calls RefreshAll().
    std::vector<ContactListItem> m_items;

protected:
    void OnDrawItem(wxDC& dc, const wxRect& rect, size_t n) const override;
    wxCoord OnMeasureItem(size_t n) const override;
    void OnPaint(wxPaintEvent& event);
    // Enter on a row does what a double click does: opens its chat.
    void OnKeyDown(wxKeyEvent& event);

private:
    // Height of a row's first line, and the nickname's offset from the icon's left edge.
    static constexpr int LineHeight = 16;
    static constexpr int NameIndent = 18;

    const wxBitmap& iconFor(zolt::Status::Type type) const;
    void paintEmptyMessage();

    // The name of a row with unread lines, bold, and its count after it.
    wxString nameShown(const ContactListItem& item) const;

    std::function<void(ContactListItem&, ChatWindow&)> m_prepareWindow;
    wxFont m_nameFont;
    wxFont m_unreadFont;
    wxFont m_descFont;
    int m_nameHeight = 0;
    int m_descHeight = 0;
    std::array<wxBitmap, 4> m_statusIcons;  // indexed by status type 0 to 3

    wxDECLARE_EVENT_TABLE();
};

}  // namespace vemba
