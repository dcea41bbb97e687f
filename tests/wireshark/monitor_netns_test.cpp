// A capture that dravik-cli monitor --pcap writes while peers talk to it in network
// namespaces, read back by tshark with the dissector: addresses, ports and the decoded
// fields of what really went over the wire. Needs root; skips without it.

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "cliprocess.h"
#include "literal.h"
#include "tempdir.h"
#include "testnetwork.h"
#include "tshark.h"

namespace {

using namespace std::chrono_literals;

// What a frame must show; empty members are not checked.
struct Expected {
    // Label printed when no row matches, so a failure names the missing exchange rather than only
    // dumping the tshark output.
    std::string what;
    std::string src;
    std::string dst;
    std::string type;
    std::string detailField;  // a further dravik field
    std::string detail;
};

// Three namespaces: host 1 runs the monitor with --pcap, host 2 an announcing listener, and host 3
// a one-shot sender. The capture is then read back with tshark, and each monitor line must match a
// decoded frame.
TEST(MonitorCapture, TsharkDecodesWhatMonitorWrote) {
    if (!TestNetwork::Allowed()) {
        GTEST_SKIP() << "network namespaces need root";
    }
    if (!Tshark::Available()) {
        GTEST_SKIP() << "tshark is not installed (scripts/install-deps.sh installs it)";
    }
    // Hosts are numbered from 1, so the monitor, alice and bob are namespaces 1, 2 and 3. The
    // addresses are turned into strings because tshark prints ip.src and ip.dst as dotted text.
    TestNetwork net("zw", 3);
    const std::string mon = zolt::HostIdToString(net.Address(1));
    const std::string alice = zolt::HostIdToString(net.Address(2));
    const std::string bob = zolt::HostIdToString(net.Address(3));
    TempDir dir("tshark");
    const std::string capture = dir.Path() + "/monitor.pcap";

    // The monitor starts first and must show its own STATUS going out to all before any peer
    // starts. Otherwise alice's announcement could arrive before the capture is open and be
    // missing from the file.
    auto monitor = std::make_unique<CliProcess>(
        net.Namespace(1), std::vector<std::string>{"monitor", "--nick", "mon", "--pcap", capture});
    ASSERT_TRUE(monitor->WaitLine(".* out all +STATUS .*", 5s)) << monitor->Transcript();
    CliProcess listener(net.Namespace(2), {"listen", "--nick", "alice", "--status", "away",
                                           "--description", "at lunch"});
    // Alice's STATUS reaching the monitor means her announcement and status are both in the
    // capture before bob starts.
    ASSERT_TRUE(monitor->WaitLine(".* in +" + Literal(alice) + " +STATUS .*", 5s))
        << monitor->Transcript();
    // Bob sends a chat line and exits, so the capture should end with his BYE. Waiting for that
    // line keeps the monitor running until the last expected frame was printed.
    CliProcess send(net.Namespace(3), {"send", "--nick", "bob", "mon", "seen by tshark"});
    ASSERT_EQ(send.Finish(15s), 0) << send.Transcript();
    ASSERT_TRUE(monitor->WaitLine(".* in +" + Literal(bob) + " +BYE .*", 5s))
        << monitor->Transcript();
    // The monitor must exit with status 0 before tshark reads the file, so the capture is read
    // only after its writer has stopped.
    monitor->Signal(SIGTERM);
    ASSERT_EQ(monitor->Finish(15s), 0) << monitor->Transcript();

    // The order here fixes the column indices used below: 0 protocols, 1 and 2 addresses, 3 and 4
    // UDP ports, 5 the dravik type, 10 the expert messages.
    const std::vector<std::string> fields = {"frame.protocols",
                                             "ip.src",
                                             "ip.dst",
                                             "udp.srcport",
                                             "udp.dstport",
                                             "dravik.type",
                                             "dravik.init.name",
                                             "dravik.status.description",
                                             "dravik.command.name",
                                             "dravik.command.text",
                                             "_ws.expert.message"};
    // Stays -1 if tshark did not exit normally, which fails the check below.
    int status = -1;
    std::string output;
    const auto rows = Tshark::Fields(capture, fields, &status, &output);
    ASSERT_EQ(status, 0) << output;
    // The monitor prints one line per datagram it sees or sends, so the frame count must equal its
    // line count.
    ASSERT_EQ(rows.size(), monitor->Lines().size()) << "one frame per line printed\n"
                                                    << output << monitor->Transcript();
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::PrintToString(row));
        // Every frame must be dissected as dravik over raw IP and UDP, from port 8989 to port
        // 8989. No expert message may report a Lua error or a malformed packet.
        EXPECT_EQ(row[0], "raw:ip:udp:dravik");
        EXPECT_EQ(row[3], "8989");
        EXPECT_EQ(row[4], "8989");
        EXPECT_EQ(row[10].find("Lua Error"), std::string::npos);
        EXPECT_EQ(row[10].find("Malformed"), std::string::npos);
    }

    // The type column holds the numeric dravik.type as tshark prints it. Only the monitor's own
    // first announcement goes to the broadcast address; the answer to alice is addressed to her
    // alone.
    const std::vector<Expected> expected = {
        {"own announcement", mon, "255.255.255.255", "0", "dravik.init.name", "mon"},
        {"alice's announcement", alice, mon, "0", "dravik.init.name", "alice"},
        {"alice's status", alice, mon, "3", "dravik.status.description", "at lunch"},
        {"the answer to alice", mon, alice, "0", "dravik.init.name", "mon"},
        {"bob's chat line", bob, mon, "5", "dravik.command.text", "seen by tshark"},
        {"its receipt", mon, bob, "5", "dravik.command.name", "chat-line receipt"},
        {"bob's goodbye", bob, mon, "1", "", ""},
    };
    for (const Expected& e : expected) {
        // The detail column is looked up by name in fields, for example "dravik.command.text" is
        // index 9. Index 0 means no detail check, which is possible because column 0 is
        // frame.protocols and never a detail field.
        const size_t column =
            e.detailField.empty()
                ? 0
                : static_cast<size_t>(std::find(fields.begin(), fields.end(), e.detailField) -
                                      fields.begin());
        bool found = false;
        for (const auto& row : rows) {
            // A match anywhere in the capture is enough; the order of frames is not checked.
            found = found || (row[1] == e.src && row[2] == e.dst && row[5] == e.type &&
                              (column == 0 || row[column] == e.detail));
        }
        // The whole tshark output is printed with the label, so a failure shows every decoded row.
        EXPECT_TRUE(found) << e.what << "\n" << output;
    }
}

}  // namespace
