#include "othernetworks.h"

#include <wx/tokenzr.h>

#include "zolt/sockaddr.h"

namespace vemba {

namespace {

// Four parts of one to three decimal digits, no part with a leading zero but "0" itself;
// the range of each part is left to the parser.
bool isDottedQuad(const wxString& entry) {
    const wxArrayString parts = wxSplit(entry, '.', '\0');
    if (parts.size() != 4) {
        return false;
    }
    for (const wxString& part : parts) {
        if (part.empty() || part.size() > 3 || (part.size() > 1 && part[0] == '0')) {
            return false;
        }
        for (const wxUniChar c : part) {
            if (c < '0' || c > '9') {
                return false;
            }
        }
    }
    return true;
}

// The entry's address in host byte order; false when it is no dotted IPv4 address.
bool parseAddress(const wxString& entry, zolt::HostId& address) {
    in_addr parsed{};
    if (!isDottedQuad(entry) || !zolt::ParseIPv4(entry.ToAscii().data(), &parsed)) {
        return false;
    }
    address = ntohl(parsed.s_addr);
    return true;
}

}  // namespace

OtherNetworks ParseOtherNetworks(const wxString& text) {
    OtherNetworks result;
    for (const wxString& entry : wxStringTokenize(text, " \t,", wxTOKEN_STRTOK)) {
        zolt::HostId address = 0;
        if (parseAddress(entry, address)) {
            result.addresses.push_back(address);
        } else {
            result.rejected.push_back(entry);
        }
    }
    return result;
}

std::vector<zolt::HostId> ReadOtherNetworks(const wxConfigBase& config, wxMessageOutput& report) {
    const OtherNetworks networks = ParseOtherNetworks(config.Read(OtherNetworks::Key, wxString()));
    for (const wxString& entry : networks.rejected) {
        report.Printf("dravik: ignoring \"%s\" in Other networks: not an IPv4 address\n", entry);
    }
    return networks.addresses;
}

}  // namespace vemba
