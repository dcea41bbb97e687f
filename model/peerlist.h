#pragma once

#include <vector>

#include "contactlistitem.h"
#include "zolt/defs.h"

namespace vemba {

// The peers' rows as data: what the list shows, one item per host, in the order they came.
// The contact list window derives from it and shows the items; the functions of peerrows.h
// and UnreadAlerts change them through it.
class PeerList {
public:
    virtual ~PeerList() = default;

    // The item of host, or -1.
    int Find(zolt::HostId host) const;
    // Appends item and returns its index; the view makes a row for it.
    virtual int Insert(const ContactListItem& item) = 0;
    // Items changed: the view draws them again (once per batch of changes is enough).
    virtual void RowsChanged() = 0;

    std::vector<ContactListItem> m_items;
};

}  // namespace vemba
