// The Network window's rows, from a snapshot of the engine: what a user reads there.
#include <gtest/gtest.h>

#include <string>

#include "networkrows.h"
#include "zolt/diagnostics.h"

namespace {

wxString ValueOf(const vemba::networkrows::Rows& rows, const wxString& name) {
    for (const auto& row : rows) {
        if (!row.empty() && row[0] == name) return row.size() > 1 ? row[1] : wxString();
    }
    return "(no row)";
}

// Peers beyond the list's limit are counted where the user can see them.
TEST(NetworkRows, TheProgramRowsCountThePeersTheFullListLeftOut) {
    zolt::Diagnostics snapshot;
    snapshot.RunState = zolt::Diagnostics::Running;
    snapshot.Nick = "alice";
    snapshot.PeersNotListed = 1234;
    const vemba::networkrows::Rows rows = vemba::networkrows::Program(snapshot, std::nullopt);
    EXPECT_EQ(ValueOf(rows, "Nick"), "alice");
    EXPECT_EQ(ValueOf(rows, "Peers not listed (list full)"), "1234");
}

// A peer's nick is the peer's bytes: shown whatever they are, on one line.
TEST(NetworkRows, PeerNicksShowWhateverTheirBytes) {
    zolt::Diagnostics snapshot;
    snapshot.RunState = zolt::Diagnostics::Running;
    zolt::PeerDiagnostics peer;
    peer.Address = 0x0A630003;
    peer.Nick = std::string("b\xffo\nb&\xE2\x80\xAE", 9);
    snapshot.Peers.push_back(peer);
    const vemba::networkrows::Rows rows = vemba::networkrows::Peers(snapshot);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0], wxString::FromUTF8("b\uFFFDo\u240Ab&\uFFFD"));
}

}  // namespace
