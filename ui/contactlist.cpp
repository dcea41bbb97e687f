#include "contactlist.h"

#include <wx/clipbrd.h>
#include <wx/control.h>
#include <wx/dcbuffer.h>
#include <wx/dcclient.h>
#include <wx/menu.h>
#include <wx/settings.h>
#include <wx/xrc/xmlres.h>

#include "chatwindow.h"
#include "readablecolour.h"
#include "showntext.h"
#include "statustext.h"

namespace vemba {

// Defined before the event table, which reads them as it is built.
const int ContactList::OpenChatId = wxNewId();
const int ContactList::CopyAddressId = wxNewId();
const int ContactList::CopyNickId = wxNewId();

// clang-format off
wxBEGIN_EVENT_TABLE(ContactList, wxVListBox)
    EVT_PAINT(ContactList::OnPaint)
    EVT_KEY_DOWN(ContactList::OnKeyDown)
    EVT_LISTBOX_DCLICK(wxID_ANY, ContactList::OnDoubleClick)
    EVT_MOTION(ContactList::OnMotion)
    EVT_CONTEXT_MENU(ContactList::OnContextMenu)
    EVT_MENU(ContactList::OpenChatId, ContactList::OnOpenChat)
    EVT_MENU(ContactList::CopyAddressId, ContactList::OnCopyAddress)
    EVT_MENU(ContactList::CopyNickId, ContactList::OnCopyNick)
wxEND_EVENT_TABLE();
// clang-format on

namespace {

wxString addressOf(const ContactListItem& item) {
    return wxString::FromAscii(zolt::HostIdToString(item.Host).c_str());
}

}  // namespace

ContactList::ContactList() {
    Init();
}

ContactList::~ContactList() {
    for (const ContactListItem& item : m_items) {
        ChatWindow* window = WindowOf(item);
        if (!window) continue;
        // Destroyed later, when the main window that reads its activations is gone.
        window->SetReadHandler(nullptr);
        window->Destroy();
    }
}

ChatWindow* ContactList::WindowOf(const ContactListItem& item) {
    // Every chat of a row is a window the list made.
    return dynamic_cast<ChatWindow*>(item.Window);
}

void ContactList::Init() {
    m_nameFont = wxFont(8, wxFONTFAMILY_DEFAULT, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL, false,
                        wxEmptyString, wxFONTENCODING_DEFAULT);
    m_unreadFont = m_nameFont.Bold();
    m_descFont = wxFont(7, wxFONTFAMILY_DEFAULT, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL, false,
                        wxEmptyString, wxFONTENCODING_DEFAULT);
    static const char* const iconNames[] = {"unavailableIcon", "availableIcon", "awayIcon",
                                            "busyIcon"};
    for (size_t i = 0; i < m_statusIcons.size(); ++i) {
        m_statusIcons[i] = wxXmlResource::Get()->LoadBitmap(iconNames[i]);
    }
}

bool ContactList::Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
                         long style, const wxString& name) {
    if (!wxVListBox::Create(
            parent, id, pos, size,
            style | wxVSCROLL | wxWANTS_CHARS | wxFULL_REPAINT_ON_RESIZE | wxLB_MULTIPLE, name)) {
        return false;
    }
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOX));
    SetMargins(wxPoint(4, 2));

    // Measured once: row heights are then a constant-time test of the description.
    wxClientDC dc(this);
    dc.GetTextExtent("H", nullptr, &m_nameHeight, nullptr, nullptr, &m_nameFont);
    dc.GetTextExtent("H", nullptr, &m_descHeight, nullptr, nullptr, &m_descFont);
    return true;
}

int ContactList::Insert(const ContactListItem& item) {
    m_items.push_back(item);
    const int index = static_cast<int>(m_items.size()) - 1;
    if (m_filter.empty()) {
        SetItemCount(m_items.size());
    } else if (passesFilter(item)) {
        // Appended items come last among the rows too, so the selection keeps its rows.
        m_rows.push_back(index);
        SetItemCount(m_rows.size());
    }
    return index;
}

void ContactList::Remove(int index) {
    m_items.erase(m_items.begin() + index);
    // The items after it have moved: rows that still name them must go at once, and with
    // them the selection, which may name them too.
    DeselectAll();
    rebuildRows({}, -1);
    RowsChanged();
}

void ContactList::RowsChanged() {
    // A row's tooltip is set again when the mouse next moves: its text may have changed.
    m_tooltipItem = -1;
    if (m_filter.empty()) {
        if (GetItemCount() != m_items.size()) SetItemCount(m_items.size());
    } else if (!m_refilterDue) {
        // Once after a batch of changes, not once per change: a flood of renames would
        // otherwise filter the whole list for each.
        m_refilterDue = true;
        CallAfter([this] {
            m_refilterDue = false;
            applyFilter();
            RefreshAll();
        });
    }
    RefreshAll();
}

void ContactList::SetFilter(const wxString& text) {
    const wxString filter = text.Lower();
    if (filter == m_filter) return;
    // Taken while rows still stand for the items of the old filter.
    const std::vector<int> selected = SelectedItems();
    const int current = CurrentItem();
    m_filter = filter;
    rebuildRows(selected, current);
    RefreshAll();
}

bool ContactList::passesFilter(const ContactListItem& item) const {
    return item.Name.Lower().Contains(m_filter) || addressOf(item).Contains(m_filter);
}

void ContactList::applyFilter() {
    rebuildRows(SelectedItems(), CurrentItem());
}

void ContactList::rebuildRows(const std::vector<int>& selected, int current) {
    m_rows.clear();
    if (!m_filter.empty()) {
        for (size_t i = 0; i < m_items.size(); ++i) {
            if (passesFilter(m_items[i])) m_rows.push_back(static_cast<int>(i));
        }
    }
    // Rows now stand for other items: the selection is made again from the items.
    DeselectAll();
    SetItemCount(m_filter.empty() ? m_items.size() : m_rows.size());
    for (int item : selected) {
        const int row = RowOf(item);
        if (row >= 0) Select(row);
    }
    DoSetCurrent(RowOf(current) >= 0 ? RowOf(current) : wxNOT_FOUND);
}

int ContactList::ItemAt(int row) const {
    if (row < 0 || static_cast<size_t>(row) >= GetItemCount()) return -1;
    return m_filter.empty() ? row : m_rows[row];
}

int ContactList::RowOf(int item) const {
    if (item < 0 || static_cast<size_t>(item) >= m_items.size()) return -1;
    if (m_filter.empty()) return item;
    const auto found = std::lower_bound(m_rows.begin(), m_rows.end(), item);
    return found != m_rows.end() && *found == item ? static_cast<int>(found - m_rows.begin()) : -1;
}

std::vector<int> ContactList::SelectedItems() const {
    std::vector<int> items;
    unsigned long cookie = 0;
    for (int row = GetFirstSelected(cookie); row != wxNOT_FOUND; row = GetNextSelected(cookie)) {
        const int item = ItemAt(row);
        if (item >= 0) items.push_back(item);
    }
    return items;
}

int ContactList::CurrentItem() const {
    // The toolkit tells only whether a given row is the current one.
    for (size_t row = 0; row < GetItemCount(); ++row) {
        if (IsCurrent(row)) return ItemAt(static_cast<int>(row));
    }
    return -1;
}

void ContactList::SelectOnly(int item) {
    const int row = RowOf(item);
    if (row < 0) return;
    DeselectAll();
    Select(row);
    DoSetCurrent(row);
}

wxString ContactList::TooltipFor(const ContactListItem& item) {
    return ShownLine(item.Name) + "\n" +
           ShownLine(StatusSummary(item.StatusType, item.Description)) + "\n" + addressOf(item);
}

ChatWindow* ContactList::GetChatWindow(int index) {
    ContactListItem& item = m_items[index];
    ChatWindow* window = WindowOf(item);
    if (!window) {
        window = new ChatWindow(nullptr, item.Name, item.Host, m_services.value());
        item.Window = window;
        window->SetPeerOnline(!item.Gone);
        if (m_prepareWindow) m_prepareWindow(item, *window);
    }
    return window;
}

wxString ContactList::nameShown(const ContactListItem& item) const {
    if (item.Unread == 0) return ShownLine(item.Name);
    return wxString::Format("%s (%zu)", ShownLine(item.Name), item.Unread);
}

wxCoord ContactList::OnMeasureItem(size_t n) const {
    // The toolkit may ask for a row that a change has just taken away.
    const int item = ItemAt(static_cast<int>(n));
    if (item < 0) return LineHeight;
    return m_items[item].Description.empty() ? LineHeight : m_descHeight + LineHeight + 2;
}

const wxBitmap& ContactList::iconFor(zolt::Status::Type type) const {
    // A peer may report any type byte; the unknown ones look unavailable.
    const int index = static_cast<int>(type);
    if (index < 0 || index >= static_cast<int>(m_statusIcons.size())) return m_statusIcons[0];
    return m_statusIcons[index];
}

void ContactList::OnDrawItem(wxDC& dc, const wxRect& rect, size_t n) const {
    const int index = ItemAt(static_cast<int>(n));
    if (index < 0) return;
    const ContactListItem& item = m_items[index];

    const wxBitmap& icon = iconFor(item.StatusType);
    if (icon.IsOk()) dc.DrawBitmap(icon, rect.x, rect.y, false);

    // The theme's colours, legible on the selection's background when selected.
    const bool selected = IsSelected(n);
    const wxColour background =
        selected ? wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT) : GetBackgroundColour();
    const wxColour text =
        ReadableOn(wxSystemSettings::GetColour(selected ? wxSYS_COLOUR_HIGHLIGHTTEXT
                                                        : wxSYS_COLOUR_LISTBOXTEXT),
                   background);
    const wxColour subdued = selected ? text : SubduedOn(text, background);

    const wxString address = "[" + addressOf(item) + "]";
    dc.SetFont(m_descFont);
    dc.SetTextForeground(subdued);
    const int addressWidth = dc.GetTextExtent(address).GetWidth();
    dc.DrawText(address, rect.x + rect.width - addressWidth,
                rect.y + (LineHeight - m_descHeight) / 2);

    // A name or description too long for the row ends in an ellipsis, the whole of it in
    // the tooltip. Drawn text has no mnemonics: "&" is a character like any other.
    dc.SetTextForeground(text);
    dc.SetFont(item.Unread > 0 ? m_unreadFont : m_nameFont);
    const int nameRoom = rect.width - NameIndent - addressWidth - 4;
    dc.DrawText(wxControl::Ellipsize(nameShown(item), dc, wxELLIPSIZE_END, nameRoom,
                                     wxELLIPSIZE_FLAGS_NONE),
                rect.x + NameIndent, rect.y + (LineHeight - m_nameHeight) / 2);

    if (!item.Description.empty()) {
        wxString description = item.Description;
        description.Replace("\n", " ");
        dc.SetFont(m_descFont);
        dc.SetTextForeground(subdued);
        dc.DrawText(wxControl::Ellipsize(ShownLine(description), dc, wxELLIPSIZE_END, rect.width,
                                         wxELLIPSIZE_FLAGS_NONE),
                    rect.x, rect.y + LineHeight + (LineHeight - m_descHeight) / 2);
    }
}

void ContactList::OnKeyDown(wxKeyEvent& event) {
    const int key = event.GetKeyCode();
    int item = CurrentItem();
    if (item < 0 && !SelectedItems().empty()) item = SelectedItems().front();
    if ((key != WXK_RETURN && key != WXK_NUMPAD_ENTER) || item < 0) {
        event.Skip();
        return;
    }
    sendOpen(item);
}

void ContactList::sendOpen(int item) {
    // As a double click on the row, which OnDoubleClick turns into the item.
    wxCommandEvent open(wxEVT_LISTBOX_DCLICK, GetId());
    open.SetEventObject(this);
    open.SetInt(RowOf(item));
    GetEventHandler()->ProcessEvent(open);
}

void ContactList::OnDoubleClick(wxCommandEvent& event) {
    // Runs before the event reaches the main window: it then carries the item, not the row.
    event.SetInt(ItemAt(event.GetInt()));
    if (event.GetInt() >= 0) event.Skip();
}

void ContactList::OnMotion(wxMouseEvent& event) {
    event.Skip();
    const int item = ItemAt(VirtualHitTest(event.GetPosition().y));
    if (item == m_tooltipItem) return;
    m_tooltipItem = item;
    if (item < 0) {
        UnsetToolTip();
    } else {
        SetToolTip(TooltipFor(m_items[item]));
    }
}

void ContactList::OnContextMenu(wxContextMenuEvent& event) {
    // From the mouse: the row under it; from the keyboard: the row with the focus.
    wxPoint where = event.GetPosition();
    int item = CurrentItem();
    if (where != wxDefaultPosition) {
        where = ScreenToClient(where);
        item = ItemAt(VirtualHitTest(where.y));
    }
    if (item < 0) return;
    const std::vector<int> selected = SelectedItems();
    if (std::find(selected.begin(), selected.end(), item) == selected.end()) SelectOnly(item);
    const bool several = SelectedItems().size() > 1;

    wxMenu menu;
    menu.Append(OpenChatId, "&Open chat");
    menu.Append(CopyAddressId, several ? "Copy &addresses" : "Copy &address");
    menu.Append(CopyNickId, several ? "Copy &nicks" : "Copy &nick");
    if (several) {
        menu.AppendSeparator();
        menu.Append(XRCID("mitMessageSeveral"), wxString::FromUTF8("&Message to several\u2026"));
    }
    PopupMenu(&menu, where);
}

void ContactList::OnOpenChat(wxCommandEvent&) {
    for (int item : SelectedItems()) sendOpen(item);
}

void ContactList::OnCopyAddress(wxCommandEvent&) {
    copyToClipboard(selectedTexts(addressOf));
}

void ContactList::OnCopyNick(wxCommandEvent&) {
    copyToClipboard(selectedTexts([](const ContactListItem& item) { return item.Name; }));
}

wxString ContactList::selectedTexts(
    const std::function<wxString(const ContactListItem&)>& text) const {
    wxString texts;
    for (int item : SelectedItems()) {
        if (!texts.empty()) texts += "\n";
        texts += text(m_items[item]);
    }
    return texts;
}

void ContactList::copyToClipboard(const wxString& text) {
    wxClipboardLocker locker;
    if (!locker) return;
    wxTheClipboard->SetData(new wxTextDataObject(text));
    // Kept after the program ends, as users expect of a copy.
    wxTheClipboard->Flush();
}

void ContactList::OnPaint(wxPaintEvent& event) {
    if (GetItemCount() > 0) {
        event.Skip();
        return;
    }
    paintEmptyMessage();
}

void ContactList::paintEmptyMessage() {
    wxPaintDC dc(this);
    dc.SetBackground(GetBackgroundColour());
    dc.Clear();
    dc.SetTextForeground(
        ReadableOn(wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOXTEXT), GetBackgroundColour()));
    dc.SetFont(m_nameFont);
    const wxSize client = GetClientSize();

    // Peers there may be, but the filter hides them all.
    const bool filtered = !m_items.empty();
    const wxString first = filtered ? wxString("No nick or address") : wxString("brak aktywnych");
    wxSize extent = dc.GetTextExtent(first);
    dc.DrawText(first, (client.x - extent.x) / 2, client.y / 2 - extent.y);

    const wxString second = filtered ? wxString::Format("contains \"%s\"", ShownLine(m_filter))
                                     : wxString::FromUTF8("hostów w sieci lokalnej");
    extent = dc.GetTextExtent(second);
    dc.DrawText(second, (client.x - extent.x) / 2, client.y / 2);
}

}  // namespace vemba
