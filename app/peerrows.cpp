/*
 * Keeps contact list rows in step with peers the engine reports: each host has one row, added on
 * first mention as Available with its address as name. Name and status updates go to that row;
 * departures keep the row but clear its status. Every change ends with RefreshAll so the list
 * redraws.
 */
#include "peerrows.h"

#include "chatwindow.h"
#include "contactlist.h"

namespace vemba {

namespace {

void markGone(ContactListItem& item) {
    item.StatusType = zolt::Status::Unknown;
    item.Description.clear();
}

}  // namespace

int FindOrAddPeer(ContactList& list, zolt::HostId host) {
    const int row = list.Find(host);
    if (row >= 0) {
        return row;
    }
    ContactListItem item;
    item.Host = host;
    item.Name = wxString::FromAscii(zolt::HostIdToString(host).c_str());
    item.StatusType = zolt::Status::Available;
    const int added = list.Insert(item);
    list.RefreshAll();
    return added;
}

void SetPeerName(ContactList& list, zolt::HostId host, const wxString& name) {
    // Naming an unlisted host adds its row first; an open chat window shows the new name too.
    ContactListItem& item = list.m_items[FindOrAddPeer(list, host)];
    item.Name = name;
    if (item.Window) {
        item.Window->SetPeerName(name);
    }
    list.RefreshAll();
}

void SetPeerStatus(ContactList& list, zolt::HostId host, zolt::Status::Type type,
                   const wxString& description) {
    ContactListItem& item = list.m_items[FindOrAddPeer(list, host)];
    item.StatusType = type;
    item.Description = description;
    list.RefreshAll();
}

void MarkPeerGone(ContactList& list, zolt::HostId host) {
    const int row = list.Find(host);
    if (row < 0) {
        return;
    }
    markGone(list.m_items[row]);
    list.RefreshAll();
}

void MarkAllPeersGone(ContactList& list) {
    for (ContactListItem& item : list.m_items) {
        markGone(item);
    }
    list.RefreshAll();
}

}  // namespace vemba
