#include "unreadalerts.h"

#include <wx/frame.h>

#include <utility>

#include "chatview.h"
#include "frametitle.h"
#include "notifier.h"
#include "peerlist.h"

namespace vemba {

UnreadAlerts::UnreadAlerts(wxFrame& frame, FrameTitle& title, PeerList& list,
                           std::function<void(zolt::HostId)> openChat)
    : m_title(title),
      m_list(list),
      m_openChat(std::move(openChat)),
      m_notifier(std::make_unique<Notifier>(&frame)) {}

UnreadAlerts::~UnreadAlerts() = default;

void UnreadAlerts::LineArrived(ContactListItem& item, const wxString& text, bool notify) {
    ++item.Unread;
    if (item.Window) item.Window->SetUnread(item.Unread);
    m_changed = true;
    if (notify) m_notifyDue[item.Host] = text;
}

void UnreadAlerts::Read(zolt::HostId host) {
    m_notifier->Withdraw(host);
    m_notifyDue.erase(host);
    const int row = m_list.Find(host);
    if (row < 0) return;
    ContactListItem& item = m_list.m_items[row];
    if (item.Unread == 0) return;
    item.Unread = 0;
    if (item.Window) item.Window->SetUnread(0);
    m_changed = true;
    updateTitle();
}

void UnreadAlerts::BatchDone() {
    updateTitle();
    for (const auto& due : m_notifyDue) {
        const zolt::HostId host = due.first;
        const int row = m_list.Find(host);
        if (row < 0) continue;
        m_notifier->Notify(host, m_list.m_items[row].Name, due.second,
                           [this, host] { m_openChat(host); });
    }
    m_notifyDue.clear();
}

// Once a batch at most: the sum runs over every row.
void UnreadAlerts::updateTitle() {
    if (!m_changed) return;
    m_changed = false;
    size_t total = 0;
    for (const ContactListItem& item : m_list.m_items) total += item.Unread;
    m_title.SetUnread(total);
    m_list.RowsChanged();
}

}  // namespace vemba
