/*
 * Draws a virtual list of peers. Each row shows a status icon, the name with its unread count, the
 * host address at the right and, when there is one, a one-line description below. Each item
 * creates its chat window only on first request; lines that arrive before that are held up to a
 * cap and replayed then. Enter on a selected row becomes the list's double-click event, and an
 * empty list paints a centred two-line message instead of rows.
 */
#include "contactlist.h"

#include <wx/dcbuffer.h>
#include <wx/dcclient.h>
#include <wx/xrc/xmlres.h>

#include "chatwindow.h"

namespace vemba {

// clang-format off
wxBEGIN_EVENT_TABLE(ContactList, wxVListBox)
    EVT_PAINT(ContactList::OnPaint)
    EVT_KEY_DOWN(ContactList::OnKeyDown)
wxEND_EVENT_TABLE();
// clang-format on

ContactList::ContactList() {
    // Fonts and icons must exist before Create, which measures text with these fonts.
    Init();
}

ContactList::~ContactList() {
    // GetChatWindow creates chat windows with no parent, so the list destroys the ones it created.
    for (const ContactListItem& item : m_items) {
        if (!item.Window) continue;
        // Destroyed later, when the main window that reads its activations is gone.
        item.Window->SetReadHandler(nullptr);
        item.Window->Destroy();
    }
}

void ContactList::Init() {
    m_nameFont = wxFont(8, wxFONTFAMILY_DEFAULT, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL, false,
                        wxEmptyString, wxFONTENCODING_DEFAULT);
    m_unreadFont = m_nameFont.Bold();
    m_descFont = wxFont(7, wxFONTFAMILY_DEFAULT, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL, false,
                        wxEmptyString, wxFONTENCODING_DEFAULT);
    static const char* const iconNames[] = {"unavailableIcon", "availableIcon", "awayIcon",
                                            "busyIcon"};
    // The array order follows the status type values; index 0, the unavailable icon, is also
    // iconFor's fallback.
    for (size_t i = 0; i < m_statusIcons.size(); ++i) {
        m_statusIcons[i] = wxXmlResource::Get()->LoadBitmap(iconNames[i]);
    }
}

bool ContactList::Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
                         long style, const wxString& name) {
    if (!wxVListBox::Create(parent, id, pos, size,
                            style | wxVSCROLL | wxWANTS_CHARS | wxFULL_REPAINT_ON_RESIZE, name)) {
        return false;
    }
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetBackgroundColour(*wxWHITE);
    SetMargins(wxPoint(4, 2));

    // Measured once: row heights are then a constant-time test of the description.
    wxClientDC dc(this);
    dc.GetTextExtent("H", nullptr, &m_nameHeight, nullptr, nullptr, &m_nameFont);
    dc.GetTextExtent("H", nullptr, &m_descHeight, nullptr, nullptr, &m_descFont);
    return true;
}

int ContactList::Insert(const ContactListItem& item) {
    m_items.push_back(item);
    // The item count must track m_items, because OnMeasureItem and OnDrawItem index m_items by the
    // numbers the control asks for.
    SetItemCount(m_items.size());
    return static_cast<int>(m_items.size()) - 1;
}

int ContactList::Find(zolt::HostId host) const {
    for (size_t i = 0; i < m_items.size(); ++i) {
        if (m_items[i].equal_to(host)) return static_cast<int>(i);
    }
    return -1;
}

void ContactList::Remove(int index) {
    m_items.erase(m_items.begin() + index);
    SetItemCount(m_items.size());
}

ChatWindow* ContactList::GetChatWindow(int index) {
    ContactListItem& item = m_items[index];
    // The window gets the peer's online state and the optional prepare callback first, then the
    // held lines. Those lines pass through AppendMessage, so its incoming throttling applies to
    // them too.
    if (!item.Window) {
        item.Window = new ChatWindow(nullptr, item.Name, item.Host);
        item.Window->SetPeerOnline(!item.Gone);
        if (m_prepareWindow) m_prepareWindow(item, *item.Window);
        for (const wxString& line : item.Held) {
            item.Window->AppendMessage(line, ChatWindow::Incoming);
        }
        // Lines dropped past MaxHeldLines are reported to the window as a count instead of
        // vanishing.
        item.Window->CountNotShown(item.HeldNotKept);
        std::vector<wxString>().swap(item.Held);
        item.HeldNotKept = 0;
    }
    return item.Window;
}

void ContactList::HoldLine(int index, const wxString& text) {
    ContactListItem& item = m_items[index];
    if (item.Window) {
        item.Window->AppendMessage(text, ChatWindow::Incoming);
    } else if (item.Held.size() < MaxHeldLines) {
        item.Held.push_back(text);
    } else {
        ++item.HeldNotKept;
    }
}

wxString ContactList::nameShown(const ContactListItem& item) const {
    if (item.Unread == 0) return item.Name;
    return wxString::Format("%s (%zu)", item.Name, item.Unread);
}

wxCoord ContactList::OnMeasureItem(size_t n) const {
    // A row is one line high, or with a description, one line plus the description font's height
    // plus 2 pixels of gap.
    return m_items[n].Description.empty() ? LineHeight : m_descHeight + LineHeight + 2;
}

const wxBitmap& ContactList::iconFor(zolt::Status::Type type) const {
    // A peer may report any type byte; the unknown ones look unavailable.
    const int index = static_cast<int>(type);
    if (index < 0 || index >= static_cast<int>(m_statusIcons.size())) return m_statusIcons[0];
    return m_statusIcons[index];
}

void ContactList::OnDrawItem(wxDC& dc, const wxRect& rect, size_t n) const {
    const ContactListItem& item = m_items[n];

    const wxBitmap& icon = iconFor(item.StatusType);
    if (icon.IsOk()) dc.DrawBitmap(icon, rect.x, rect.y, false);

    dc.SetTextForeground(*wxBLACK);
    dc.SetFont(item.Unread > 0 ? m_unreadFont : m_nameFont);
    dc.DrawText(nameShown(item), rect.x + NameIndent, rect.y + (LineHeight - m_nameHeight) / 2);

    const wxString address =
        "[" + wxString::FromAscii(zolt::HostIdToString(item.Host).c_str()) + "]";
    dc.SetFont(m_descFont);
    const int width = dc.GetTextExtent(address).GetWidth();
    // The address is right-aligned by subtracting its measured width from the row's right edge.
    dc.DrawText(address, rect.x + rect.width - width, rect.y + (LineHeight - m_descHeight) / 2);

    if (!item.Description.empty()) {
        wxString description = item.Description;
        description.Replace("\n", " ");
        dc.DrawText(description, rect.x, rect.y + LineHeight + (LineHeight - m_descHeight) / 2);
    }
}

void ContactList::OnKeyDown(wxKeyEvent& event) {
    const int key = event.GetKeyCode();
    const int row = GetSelection();
    // Any other key, or Enter with no selection, keeps its default handling, such as arrow
    // navigation.
    if ((key != WXK_RETURN && key != WXK_NUMPAD_ENTER) || row == wxNOT_FOUND) {
        event.Skip();
        return;
    }
    // Enter is sent as the list's double-click event with the row as its int, so one handler
    // serves both.
    wxCommandEvent open(wxEVT_LISTBOX_DCLICK, GetId());
    open.SetEventObject(this);
    open.SetInt(row);
    GetEventHandler()->ProcessEvent(open);
}

void ContactList::OnPaint(wxPaintEvent& event) {
    // When there are rows, the default painting runs; only the empty list is drawn here.
    if (!m_items.empty()) {
        event.Skip();
        return;
    }
    paintEmptyMessage();
}

void ContactList::paintEmptyMessage() {
    wxPaintDC dc(this);
    dc.Clear();
    dc.SetTextForeground(*wxBLACK);
    dc.SetFont(m_nameFont);
    const wxSize client = GetClientSize();

    const wxString first = "brak aktywnych";
    wxSize extent = dc.GetTextExtent(first);
    // The first line ends at the vertical centre and the second starts there, both centred
    // horizontally.
    dc.DrawText(first, (client.x - extent.x) / 2, client.y / 2 - extent.y);

    const wxString second = wxString::FromUTF8("hostów w sieci lokalnej");
    extent = dc.GetTextExtent(second);
    dc.DrawText(second, (client.x - extent.x) / 2, client.y / 2);
}

}  // namespace vemba
