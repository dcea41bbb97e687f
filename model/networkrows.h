#pragma once

#include <wx/string.h>

#include <cstdint>
#include <ctime>
#include <optional>
#include <vector>

#include "zolt/diagnostics.h"
#include "zolt/networkchecks.h"

namespace vemba {

// The text of the network diagnostics window's lists, made from one engine snapshot; each
// row is one text per column. Times are shown as how long ago they were, by the snapshot's
// clock.
namespace networkrows {

typedef std::vector<std::vector<wxString>> Rows;

// This program: one row per fact ("Nick", "alice"), then one per LAN it announces on and
// per other network it sends to. drops: the system's drop count for the socket, if known.
Rows Program(const zolt::Diagnostics& snapshot, std::optional<uint64_t> drops);
// Nick, address, status, first seen, last heard, datagrams, receipts, outstanding.
Rows Peers(const zolt::Diagnostics& snapshot);
// Address, last heard, last asked to announce, datagrams.
Rows Unlisted(const zolt::Diagnostics& snapshot);
// The findings as the window's findings pane shows them; a word of relief when empty.
wxString Findings(const std::vector<zolt::Finding>& findings);

// "12 s ago"; "never" for 0.
wxString Ago(time_t when, time_t now);

}  // namespace networkrows
}  // namespace vemba
