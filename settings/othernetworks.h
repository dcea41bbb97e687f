#pragma once

#include <wx/confbase.h>
#include <wx/msgout.h>
#include <wx/string.h>

#include <vector>

#include "zolt/defs.h"

namespace vemba {

// The "Other networks" setting: addresses beyond the local LANs (directed broadcasts of
// other subnets, single hosts) that every "to all" datagram also goes to. It is kept as
// text, the addresses separated by spaces or commas; a file without the entry has none.
struct OtherNetworks {
    static constexpr const char* Key = "/Networks/Other";

    std::vector<zolt::HostId> addresses;  // in the order written
    std::vector<wxString> rejected;       // entries that are no dotted IPv4 address
};

// Splits text at spaces, tabs and commas; an empty text or one of separators only has no
// entry. An entry counts as an address only as four decimal numbers from 0 to 255 joined by
// dots, without leading zeros: the classic parser would read "010.1.2.3" as octal and
// "10.1" as 10.0.0.1, which is not what anyone typing them means.
OtherNetworks ParseOtherNetworks(const wxString& text);

// The addresses of the setting stored in config, as the program starts with them. Each
// rejected entry is skipped and reported once to report, one line each.
std::vector<zolt::HostId> ReadOtherNetworks(const wxConfigBase& config, wxMessageOutput& report);

}  // namespace vemba
