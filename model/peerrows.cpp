#include "peerrows.h"

#include "chatview.h"
#include "peerlist.h"

namespace vemba {

namespace {

void setGone(ContactListItem& item, bool gone) {
    item.Gone = gone;
    if (item.Window) item.Window->SetPeerOnline(!gone);
}

void markGone(ContactListItem& item) {
    item.StatusType = zolt::Status::Unknown;
    item.Description.clear();
    setGone(item, true);
}

}  // namespace

int FindOrAddPeer(PeerList& list, zolt::HostId host, bool announced) {
    const int row = list.Find(host);
    if (row >= 0) {
        list.m_items[row].Announced = list.m_items[row].Announced || announced;
        return row;
    }
    if (!announced && list.m_items.size() >= kMaxRows) {
        return -1;
    }
    ContactListItem item;
    item.Host = host;
    item.Name = wxString::FromAscii(zolt::HostIdToString(host).c_str());
    item.StatusType = zolt::Status::Available;
    item.Announced = announced;
    const int added = list.Insert(item);
    list.RowsChanged();
    return added;
}

void SetPeerName(PeerList& list, zolt::HostId host, const wxString& name) {
    ContactListItem& item = list.m_items[FindOrAddPeer(list, host, true)];
    item.Name = name;
    setGone(item, false);
    if (item.Window) {
        item.Window->SetPeerName(name);
    }
    list.RowsChanged();
}

bool SetPeerStatus(PeerList& list, zolt::HostId host, zolt::Status::Type type,
                   const wxString& description) {
    const int row = FindOrAddPeer(list, host);
    if (row < 0) {
        return false;
    }
    ContactListItem& item = list.m_items[row];
    item.StatusType = type;
    item.Description = description;
    setGone(item, false);
    list.RowsChanged();
    return true;
}

void MarkPeerGone(PeerList& list, zolt::HostId host) {
    const int row = list.Find(host);
    if (row < 0) {
        return;
    }
    markGone(list.m_items[row]);
    list.RowsChanged();
}

void MarkAllPeersGone(PeerList& list) {
    for (ContactListItem& item : list.m_items) {
        markGone(item);
    }
    list.RowsChanged();
}

}  // namespace vemba
