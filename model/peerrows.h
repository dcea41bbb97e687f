#pragma once

#include <wx/string.h>

#include "zolt/defs.h"
#include "zolt/status.h"

namespace vemba {

class PeerList;

// Presence updates of the contact list's rows. Every function that changes a row repaints
// the list. A peer heard from without an announcement gets a row named by its dotted
// address, until it announces a name.

// Rows kept at most for hosts that never announced themselves: any address can send us a
// datagram, and a flood of strangers must not grow the list without end.
const size_t kMaxRows = 4096;

// The row of host; a new one, status Available, when the host has none yet. A host that has
// not announced itself gets no new row once the list holds kMaxRows rows: -1.
int FindOrAddPeer(PeerList& list, zolt::HostId host, bool announced = false);
// An announcement: the row's name, and the title of its chat window when it has one, are
// replaced; the rest of the row is kept.
void SetPeerName(PeerList& list, zolt::HostId host, const wxString& name);
// A status; false when the host has no row and the list has no room for a stranger.
bool SetPeerStatus(PeerList& list, zolt::HostId host, zolt::Status::Type type,
                   const wxString& description);
// The peer left: its row stays, shown as Unknown without a description. A peer without a
// row changes nothing.
void MarkPeerGone(PeerList& list, zolt::HostId host);
// The own connection ended: every row turns Unknown without a description.
void MarkAllPeersGone(PeerList& list);

}  // namespace vemba
