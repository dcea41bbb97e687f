#include "networkrows.h"

#include <cstring>

#include "showntext.h"
#include "statustext.h"
#include "textconv.h"

namespace vemba {
namespace networkrows {
namespace {

const char* const kTypeNames[] = {"INIT", "BYE", "PING", "STATUS", "MESSAGE", "COMMAND", "other"};

wxString Ip(zolt::HostId address) {
    return wxString::FromUTF8(zolt::HostIdToString(address));
}

wxString Number(uint64_t value) {
    return wxString::Format("%llu", static_cast<unsigned long long>(value));
}

wxString StateText(zolt::Diagnostics::State state) {
    switch (state) {
        case zolt::Diagnostics::Running:
            return "connected";
        case zolt::Diagnostics::Busy:
            return "connected, not answering";
        case zolt::Diagnostics::Idle:
            break;
    }
    return "not connected";
}

// "INIT 3, PING 12"; types never seen are left out.
wxString PerType(const zolt::TypeCounts& counts) {
    wxString text;
    for (size_t type = 0; type < counts.Count.size(); ++type) {
        if (counts.Count[type] == 0) continue;
        if (!text.empty()) text << ", ";
        text << kTypeNames[type] << ' ' << Number(counts.Count[type]);
    }
    return Number(counts.Total()) + (text.empty() ? wxString() : " (" + text + ")");
}

wxString SendResult(const zolt::InterfaceDiagnostics& target) {
    if (!target.Sent) return "nothing sent yet";
    if (target.LastSendError == 0) return "sending";
    return wxString::Format("failing: %s", std::strerror(target.LastSendError));
}

void AddTargets(Rows& rows, const std::vector<zolt::InterfaceDiagnostics>& targets,
                const wxString& kind) {
    for (const zolt::InterfaceDiagnostics& target : targets) {
        const wxString name = target.Name.empty() ? kind : kind + " " + target.Name;
        wxString where;
        if (target.Address != 0) {
            where << Ip(target.Address) << " mask " << Ip(target.Netmask) << ", ";
        }
        where << "broadcast " << Ip(target.Broadcast) << ", " << SendResult(target);
        rows.push_back({name, where});
    }
}

}  // namespace

wxString Ago(time_t when, time_t now) {
    if (when == 0) return "never";
    const long long seconds = now > when ? static_cast<long long>(now - when) : 0;
    return wxString::Format("%lld s ago", seconds);
}

Rows Program(const zolt::Diagnostics& snapshot, std::optional<uint64_t> drops) {
    Rows rows;
    rows.push_back({"Nick", ShownLine(FromEngineName(snapshot.Nick))});
    rows.push_back({"State", StateText(snapshot.RunState)});
    wxString port = wxString::Format("UDP %u", static_cast<unsigned>(snapshot.Port));
    if (snapshot.OpenError != 0) {
        port << ", could not be opened: " << std::strerror(snapshot.OpenError);
    }
    rows.push_back({"Port", port});
    if (snapshot.RunState != zolt::Diagnostics::Running) {
        return rows;
    }
    rows.push_back({"Receive buffer", wxString::Format("%d bytes", snapshot.ReceiveBuffer)});
    rows.push_back({"Dropped by the system", drops ? Number(*drops) : wxString("unknown")});
    rows.push_back({"Received", PerType(snapshot.In)});
    rows.push_back({"Last received", Ago(snapshot.LastHeardAny, snapshot.Now)});
    rows.push_back({"Sent", PerType(snapshot.Out)});
    rows.push_back({"Sends failed", Number(snapshot.SendFailures)});
    rows.push_back({"Invalid datagrams dropped", Number(snapshot.Invalid)});
    // The peer list has a limit that any host could otherwise push it past.
    rows.push_back({"Peers not listed (list full)", Number(snapshot.PeersNotListed)});
    if (snapshot.Interfaces.empty()) {
        rows.push_back({"LAN", "none can broadcast"});
    }
    AddTargets(rows, snapshot.Interfaces, "LAN");
    AddTargets(rows, snapshot.OtherNetworks, "Other network");
    return rows;
}

Rows Peers(const zolt::Diagnostics& snapshot) {
    Rows rows;
    rows.reserve(snapshot.Peers.size());
    for (const zolt::PeerDiagnostics& peer : snapshot.Peers) {
        wxString status =
            peer.Presence == 0 ? wxString("no status yet") : StatusTypeName(peer.Presence);
        if (peer.Asked) status << ", silent: asked to announce";
        rows.push_back({ShownLine(FromEngineName(peer.Nick)), Ip(peer.Address), status,
                        Ago(peer.FirstSeen, snapshot.Now), Ago(peer.LastHeard, snapshot.Now),
                        Number(peer.Datagrams), peer.Capable ? "yes" : "no",
                        Number(peer.ReceiptsOutstanding)});
    }
    return rows;
}

Rows Unlisted(const zolt::Diagnostics& snapshot) {
    Rows rows;
    for (const zolt::UnlistedSender& sender : snapshot.Unlisted) {
        rows.push_back({Ip(sender.Address), Ago(sender.LastHeard, snapshot.Now),
                        Ago(sender.LastAsked, snapshot.Now), Number(sender.Datagrams)});
    }
    return rows;
}

wxString Findings(const std::vector<zolt::Finding>& findings) {
    if (findings.empty()) {
        return "No problem found.";
    }
    wxString text;
    for (const zolt::Finding& finding : findings) {
        text << wxString::FromUTF8(finding.Problem)
             << "\n    What to do: " << wxString::FromUTF8(finding.Remedy) << "\n";
    }
    return text;
}

}  // namespace networkrows
}  // namespace vemba
