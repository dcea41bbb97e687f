// dravik-cli against itself and against scripted peers, each in a network namespace of a
// private test network: list, send, listen and monitor as a user runs them, their exit
// statuses, and the end of a run on a signal. Needs root; skips without it.

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "capturefile.h"
#include "cliprocess.h"
#include "literal.h"
#include "peerdatagrams.h"
#include "tempdir.h"
#include "testnetwork.h"
#include "zolt/capabilities.h"
#include "zolt/command.h"
#include "zolt/commandcodes.h"
#include "zolt/datagram.h"
#include "zolt/socket.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Upper bound on how long Finished waits for a command to end; a command still running then counts
// as status -1.
const auto kFinish = 15s;

// Takes the process, waits for it to end, stores its exit status or -1 in status, and returns the
// same process so the caller can still read its output and transcript.
std::unique_ptr<CliProcess> Finished(std::unique_ptr<CliProcess> cli, int* status) {
    const std::optional<int> ended = cli->Finish(kFinish);
    *status = ended ? *ended : -1;
    return cli;
}

// A peer without an engine: answers announcements with INIT and STATUS and, when capable,
// capability queries with a record that offers receipts; it never sends a receipt. Also
// sends datagrams of any kind on request.
class ScriptedPeer {
public:
    // The socket is bound to port 8989 inside ns in the initializer list, so it exists before the
    // serving thread starts in the body and reads it.
    ScriptedPeer(const std::string& ns, const std::string& name, bool capable)
        : m_socket(OpenSocketIn(ns, 8989)), m_name(name), m_capable(capable) {
        m_thread = std::thread([this] { Serve(); });
    }
    // Serve checks m_stop after each wait for data with the 50000 timeout, so the join returns
    // within about one wait; the socket is closed only after that, when the members are destroyed.
    ~ScriptedPeer() {
        m_stop = true;
        m_thread.join();
    }

    // Always to port 8989, the port every process on the test network uses, so a datagram sent
    // here reaches the command running in that namespace.
    void SendTo(zolt::HostId host, const DatagramBytes& datagram) {
        m_socket->SendTo(datagram.data(), datagram.size(), SockAddr(host, 8989));
    }
    // Chat-line parts received (each a query that wants a receipt).
    int LinesReceived() const { return m_lines; }

private:
    // Loops until the destructor sets m_stop; a timeout with nothing to read just checks the flag
    // again.
    void Serve() {
        unsigned char buffer[zolt::kMaxDatagramSize];
        while (!m_stop) {
            if (!m_socket->IsDataAvailable(50000)) {
                continue;
            }
            SockAddr from;
            const int got = m_socket->RecvFrom(buffer, sizeof buffer, from);
            // Anything shorter than the header or failing IsValidDatagram is dropped without a
            // reply; only datagrams that pass reach Answer, together with the sender's address.
            if (got >= static_cast<int>(zolt::kHeaderSize) && zolt::IsValidDatagram(buffer, got)) {
                Answer(from.GetAddr(), buffer, static_cast<size_t>(got));
            }
        }
    }

    // Replies go only to the sender, never to all, so one scripted peer answers only whoever is
    // actually talking to it.
    void Answer(zolt::HostId host, const unsigned char* data, size_t size) {
        const unsigned type = zolt::PacketTypeOf(data);
        // Only an INIT carrying a FLAG_ALL bit, an announcement to everyone, is answered; a
        // directed INIT such as the reply this peer itself sends gets nothing back, so two peers
        // never keep answering each other.
        if (type == zolt::PACKET_INIT && (zolt::PacketFlagsOf(data) & zolt::FLAG_ALL)) {
            SendTo(host, InitDatagram(m_name));
            SendTo(host, StatusDatagram(zolt::Status(zolt::Status::Available, "scripted")));
        }
        // Every type except COMMAND stops here, as does a command too short to hold the header
        // plus the command's fixed part, so Command is never built from a datagram cut short.
        if (type != zolt::PACKET_COMMAND || size < zolt::kHeaderSize + zolt::Command::kFixedSize) {
            return;
        }
        const zolt::Command command(data + zolt::kHeaderSize, size - zolt::kHeaderSize);
        // Every chat-line part is counted whether or not the peer is capable, and none is
        // answered, so a sender that expects a receipt must retry and each retry raises
        // LinesReceived.
        if (command.GetCommand() == zolt::kChatLineCommand) {
            ++m_lines;
        } else if (m_capable && command.GetCommand() == zolt::kCapabilitiesCommand &&
                   command.GetType() == zolt::Command::Query) {
            // The response reuses the query's id so the sender can match it to its query.
            zolt::Command response(zolt::Command::Response, command.GetID(),
                                   zolt::kCapabilitiesCommand);
            unsigned char record[zolt::Capabilities::kSize];
            // The record is this build's own capability record, which makes the sender believe
            // this peer gives receipts.
            zolt::Capabilities::Own().Encode(record);
            response.SetCommandData(record, sizeof record);
            // Framed for the querying host and sent back as raw bytes through SendTo.
            const auto framed = zolt::FramePacket(response, host);
            SendTo(host, DatagramBytes(framed->Raw(), framed->Raw() + framed->Size()));
        }
    }

    std::unique_ptr<SockUDP> m_socket;
    const std::string m_name;
    const bool m_capable;
    // Written by the destructor on the test thread and read by the serving thread, hence atomic.
    std::atomic<bool> m_stop{false};
    // Raised on the serving thread and read by the test through LinesReceived, hence atomic.
    std::atomic<int> m_lines{0};
    // Declared last and assigned in the constructor body, so every field above is ready before
    // Serve runs.
    std::thread m_thread;
};

// Each test gets a fresh network of four namespaces, numbered 1 to 4, and is skipped without root.
class CliNetwork : public testing::Test {
protected:
    void SetUp() override {
        if (!TestNetwork::Allowed()) {
            GTEST_SKIP() << "network namespaces need root";
        }
        m_net = std::make_unique<TestNetwork>("zn", 4);
    }

    std::string Ns(int i) const { return m_net->Namespace(i); }
    // The dotted form of namespace i's address, as the tool prints it and as the patterns compare
    // against.
    std::string Ip(int i) const { return zolt::HostIdToString(m_net->Address(i)); }

    std::unique_ptr<CliProcess> Start(int ns, const std::vector<std::string>& args,
                                      const std::string& input = "") {
        return std::make_unique<CliProcess>(Ns(ns), args, input);
    }
    // Runs a command to its end; status receives its exit status (-1: it never ended).
    std::unique_ptr<CliProcess> Run(int ns, const std::vector<std::string>& args, int* status,
                                    const std::string& input = "") {
        // Waits at most kFinish; a process that did not end comes back with status -1.
        return Finished(Start(ns, args, input), status);
    }
    // Waits until a list from namespace ns shows count peers: they have announced themselves.
    void WaitListed(int ns, int count) {
        int status = -1;
        // The list's own nick "watcher" and port 8989 are given explicitly; the list exits once
        // count peers are known, or after 10 seconds.
        auto list = Run(ns,
                        {"list", "--nick", "watcher", "--count", std::to_string(count), "--wait",
                         "10", "--port", "8989"},
                        &status);
        ASSERT_EQ(status, 0) << list->Transcript();
        // One output line per peer, so exactly count lines means every expected listener has
        // announced itself.
        ASSERT_EQ(list->Lines().size(), static_cast<size_t>(count)) << list->Transcript();
    }

    std::unique_ptr<TestNetwork> m_net;
};

TEST_F(CliNetwork, ListShowsEachListenersNickStatusAndDescription) {
    // Options are given after the command here and before it in the --opt=value form for bob, so
    // both placements are exercised.
    auto alice = Start(1, {"listen", "--nick", "alice", "--status", "away", "--description",
                           "out to \"lunch\" ☕"});
    auto bob = Start(2, {"--nick=bob", "--status=busy", "listen"});
    int status = -1;
    auto json = Run(3, {"list", "--json", "--count", "2", "--wait", "10"}, &status);
    ASSERT_EQ(status, 0) << json->Transcript();
    // JSON escapes the inner quotes and keeps the UTF-8 character as it is; bob was given no
    // description, so his field is the empty string.
    EXPECT_EQ(json->Out(), "[\n  {\"nick\": \"alice\", \"address\": \"" + Ip(1) +
                               "\", \"status\": \"away\", \"description\": \"out to \\\"lunch\\\" "
                               "☕\"},\n  {\"nick\": \"bob\", \"address\": \"" +
                               Ip(2) + "\", \"status\": \"busy\", \"description\": \"\"}\n]\n");

    auto text = Run(4, {"list", "--count", "2", "--wait", "10"}, &status);
    ASSERT_EQ(status, 0) << text->Transcript();
    const std::vector<std::string> lines = text->Lines();
    ASSERT_EQ(lines.size(), 2u) << text->Transcript();
    EXPECT_TRUE(std::regex_match(
        lines[0], std::regex("alice +" + Literal(Ip(1)) + " +away +out to \"lunch\" ☕")))
        << lines[0];
    EXPECT_TRUE(std::regex_match(lines[1], std::regex("bob +" + Literal(Ip(2)) + " +busy")))
        << lines[1];
    // The columns line up.
    EXPECT_EQ(lines[0].find(Ip(1)), lines[1].find(Ip(2)));
}

TEST_F(CliNetwork, ListOfNobodyIsEmptyAfterTheWait) {
    int status = -1;
    const auto started = Clock::now();
    // With no --count the list cannot end early and must wait the full 0.5 s; the elapsed-time
    // check below proves it did.
    auto list = Run(1, {"list", "--json", "--wait", "0.5"}, &status);
    EXPECT_EQ(status, 0) << list->Transcript();
    EXPECT_EQ(list->Out(), "[]\n");
    EXPECT_GE(Clock::now() - started, 500ms);
}

TEST_F(CliNetwork, SendIsDeliveredToAListenerWhichPrintsTheLine) {
    auto alice = Start(1, {"listen", "--nick", "alice"});
    // The listener must have announced itself before send runs in another namespace, or send might
    // not find alice.
    WaitListed(4, 1);
    int status = -1;
    // The words after the nick are joined with one space into a single line, as the listener's
    // output shows.
    auto send = Run(2, {"send", "--nick", "bob", "alice", "hello", "wörld"}, &status);
    EXPECT_EQ(status, 0) << send->Transcript();
    EXPECT_EQ(send->Out(), "delivered to alice (" + Ip(1) + ")\n");
    EXPECT_TRUE(alice->WaitLine(".* bob \\(" + Literal(Ip(2)) + "\\): hello wörld", 5s))
        << alice->Transcript();

    // To the address, the text from standard input; its line break ends it.
    auto piped = Run(3, {"send", "--nick", "carol", Ip(1), "-"}, &status, "from a\tpipe\n");
    EXPECT_EQ(status, 0) << piped->Transcript();
    EXPECT_TRUE(alice->WaitLine(".* carol \\(" + Literal(Ip(3)) + "\\): from a\\\\tpipe", 5s))
        << alice->Transcript();
}

TEST_F(CliNetwork, SendFailsWhenTheNickIsMissingOrAmbiguousOrNoReceiptComes) {
    auto first = Start(1, {"listen", "--nick", "twin"});
    auto second = Start(3, {"listen", "--nick", "twin"});
    ScriptedPeer mute(Ns(4), "mute", true);
    // All three peers, both twins and the scripted one, must be known before the sends below.
    WaitListed(2, 3);

    int status = -1;
    // Two peers share the nick, so send refuses with status 1 and names both addresses on standard
    // error, printing nothing to standard output.
    auto ambiguous = Run(2, {"send", "twin", "which one?"}, &status);
    EXPECT_EQ(status, 1) << ambiguous->Transcript();
    EXPECT_NE(ambiguous->Err().find(Ip(1)), std::string::npos) << ambiguous->Transcript();
    EXPECT_NE(ambiguous->Err().find(Ip(3)), std::string::npos) << ambiguous->Transcript();
    EXPECT_EQ(ambiguous->Out(), "");

    // A nick nobody holds ends with status 1 after the one-second wait.
    auto missing = Run(2, {"send", "--wait", "1", "nobody", "hello?"}, &status);
    EXPECT_EQ(status, 1) << missing->Transcript();
    EXPECT_NE(missing->Err().find("no peer nobody"), std::string::npos) << missing->Transcript();

    // The peer takes lines with receipts but never gives one: retried, then given up.
    auto unanswered = Run(2, {"send", "mute", "anyone there?"}, &status);
    EXPECT_EQ(status, 1) << unanswered->Transcript();
    EXPECT_NE(unanswered->Err().find("not delivered to mute"), std::string::npos)
        << unanswered->Transcript();
    EXPECT_GE(mute.LinesReceived(), 2) << "the line was never sent again";
}

TEST_F(CliNetwork, SendToAPeerWithoutReceiptsSucceedsOnceSent) {
    // A peer that does not offer receipts in reply to the capability query.
    ScriptedPeer plain(Ns(1), "plain", false);
    int status = -1;
    auto send = Run(2, {"send", "plain", "just so"}, &status);
    EXPECT_EQ(status, 0) << send->Transcript();
    // Success here means the line was sent, not confirmed, and the output says so.
    EXPECT_EQ(send->Out(), "sent to plain (" + Ip(1) + "), which gives no receipts\n");
}

TEST_F(CliNetwork, ListenAndMonitorSayByeWhenStoppedBySignal) {
    // The same run for each signal; every round starts its own monitor and listener.
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal == SIGTERM ? "SIGTERM" : "SIGINT");
        auto monitor = Start(2, {"monitor", "--nick", "mon"});
        // The monitor's own INIT to all shows it is up before alice starts.
        ASSERT_TRUE(monitor->WaitLine(".* out all +INIT .*", 5s)) << monitor->Transcript();
        auto alice = Start(1, {"listen", "--nick", "alice", "--json"});
        // Alice reporting mon online proves the two know each other, so her BYE will reach the
        // monitor.
        ASSERT_TRUE(alice->WaitLine(".*\"event\": \"online\", \"nick\": \"mon\".*", 5s))
            << alice->Transcript();

        alice->Signal(signal);
        int status = -1;
        alice = Finished(std::move(alice), &status);
        EXPECT_EQ(status, 0) << alice->Transcript();
        // The BYE is header only, size 8, and announced to all.
        EXPECT_TRUE(monitor->WaitLine(".* in +" + Literal(Ip(1)) + " +BYE +flags=ALL size=8", 5s))
            << monitor->Transcript();

        monitor->Signal(signal);
        monitor = Finished(std::move(monitor), &status);
        EXPECT_EQ(status, 0) << monitor->Transcript();
        const std::vector<std::string> lines = monitor->Lines();
        ASSERT_FALSE(lines.empty());
        // The monitor's own BYE to all is the very last line it prints before exiting.
        EXPECT_TRUE(std::regex_match(lines.back(), std::regex(".* out all +BYE +flags=ALL size=8")))
            << "the last line: " << lines.back();
    }
}

TEST_F(CliNetwork, MonitorDecodesEveryTypeOfDatagram) {
    auto monitor = Start(1, {"monitor", "--nick", "mon"});
    ASSERT_TRUE(monitor->WaitLine(".* out all +STATUS .*", 5s)) << monitor->Transcript();
    const zolt::HostId mon = m_net->Address(1);
    {
        ScriptedPeer raw(Ns(3), "raw", false);
        // Sent as an announcement to all (flags=ALL below), so the monitor answers it with a
        // directed INIT, flags=-.
        raw.SendTo(mon, InitDatagram("raw", true));
        raw.SendTo(mon, PingDatagram());
        raw.SendTo(mon, StatusDatagram(zolt::Status(zolt::Status::Busy, "on a call")));
        raw.SendTo(mon, MessageDatagram("plain words"));
        // A query with a command code the monitor has no name for, printed as name=other.
        zolt::Command other(zolt::Command::Query, 42, 0x77);
        const auto framed = zolt::FramePacket(other, mon);
        raw.SendTo(mon, DatagramBytes(framed->Raw(), framed->Raw() + framed->Size()));
        int status = -1;
        auto send = Run(2, {"send", "--nick", "bob", "mon", "a chat line"}, &status);
        EXPECT_EQ(status, 0) << send->Transcript();
    }
    const std::string from = "in +" + Literal(Ip(3)) + " +";
    for (const std::string& pattern : {
             // Sizes and flags are as the monitor reports them for each kind of datagram.
             from + "INIT +flags=ALL size=296 nick=\"raw\"",
             "out +" + Literal(Ip(3)) + " +INIT +flags=- size=296 nick=\"mon\"",
             from + "PING +flags=ALL size=8",
             from + "STATUS +flags=- size=18 status=busy status_type=3 description=\"on a call\"",
             from + "MESSAGE +flags=- size=19 text=\"plain words\"",
             from + "COMMAND +flags=- size=20 id=0x0000002a kind=query code=0 priority=0 "
                    "command=0x00000077 name=other data=0",
             "in +" + Literal(Ip(2)) + " +COMMAND .* name=chat-line text=\"a chat line\"",
             "out +" + Literal(Ip(2)) + " +COMMAND .* kind=response .* name=chat-line data=0",
             "in +" + Literal(Ip(2)) + " +BYE +flags=ALL size=8",
         }) {
        // Each line starts with a time of day made of digits, colons and dots.
        EXPECT_TRUE(monitor->WaitLine("[0-9:.]+ " + pattern, 5s)) << pattern << "\n"
                                                                  << monitor->Transcript();
    }
}

TEST_F(CliNetwork, MonitorWritesEveryDatagramItPrintsToTheCapture) {
    TempDir dir("pcap");
    const std::string path = dir.Path() + "/monitor.pcap";
    auto monitor = Start(1, {"monitor", "--nick", "mon", "--pcap", path});
    ASSERT_TRUE(monitor->WaitLine(".* out all +STATUS .*", 5s)) << monitor->Transcript();
    int status = -1;
    auto send = Run(2, {"send", "--nick", "bob", "mon", "over the wire"}, &status);
    EXPECT_EQ(status, 0) << send->Transcript();
    // The sender's BYE ends the exchange, so the capture holds all of it before the monitor is
    // stopped.
    ASSERT_TRUE(monitor->WaitLine(".* in +" + Literal(Ip(2)) + " +BYE .*", 5s))
        << monitor->Transcript();
    monitor->Signal(SIGTERM);
    monitor = Finished(std::move(monitor), &status);
    EXPECT_EQ(status, 0) << monitor->Transcript();

    // Record i is line i: same direction, peer, type and size.
    const std::vector<std::string> lines = monitor->Lines();
    const std::vector<CapturedDatagram> records = ReadCapture(path);
    // One record per printed line and in the same order, so record i is compared with line i.
    ASSERT_EQ(records.size(), lines.size()) << monitor->Transcript();
    const std::regex line(
        "[0-9:.]+ (in|out) +([0-9.]+|all) +([A-Z]+) +flags=[^ ]+ size=([0-9]+).*");
    const char* const types[] = {"INIT", "BYE", "PING", "STATUS", "MESSAGE", "COMMAND"};
    const zolt::HostId mon = m_net->Address(1);
    bool lineFound = false;
    for (size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(lines[i]);
        std::smatch part;
        ASSERT_TRUE(std::regex_match(lines[i], part, line));
        const CapturedDatagram& record = records[i];
        const zolt::HostId peer = part[2] == "all" ? 0xFFFFFFFF : m_net->Address(2);
        EXPECT_EQ(record.from, part[1] == "in" ? peer : mon);
        EXPECT_EQ(record.to, part[1] == "in" ? mon : peer);
        EXPECT_EQ(record.fromPort, 8989);
        EXPECT_EQ(record.toPort, 8989);
        ASSERT_GE(record.payload.size(), zolt::kHeaderSize);
        // Indexed by the datagram's type byte; the array lists the types in the order of their
        // values, from INIT at 0 up to COMMAND.
        EXPECT_EQ(types[record.payload[zolt::kTypeOffset]], part[3].str());
        EXPECT_EQ(std::to_string(record.payload.size()), part[4].str());
        const std::string text(record.payload.begin(), record.payload.end());
        // The chat text appears as raw bytes in one of the payloads.
        lineFound = lineFound || text.find("over the wire") != std::string::npos;
    }
    EXPECT_TRUE(lineFound) << "the chat line is in the capture";
}

TEST_F(CliNetwork, InterfaceKeepsToOneLan) {
    // Namespace 1 sits on two LANs: LAN 1 with namespace 2, LAN 2 with "far".
    m_net->AddLan(2);
    m_net->Attach(Ns(1), 2, "eth1", 10);
    const std::string far = m_net->AddNamespace("far");
    m_net->Attach(far, 2, "eth0", 20);
    auto near = Start(2, {"listen", "--nick", "near"});
    CliProcess remote(far, {"listen", "--nick", "remote"});

    struct Case {
        std::vector<std::string> choice;
        std::vector<std::string> nicks;
    };
    // Without a choice the list hears both LANs; an interface name or a local address restricts it
    // to that one LAN.
    const std::vector<Case> cases = {
        {{}, {"near", "remote"}},
        {{"--interface", "eth1"}, {"remote"}},
        {{"--interface", "eth0"}, {"near"}},
        {{"--bind", Ip(1)}, {"near"}},
        {{"--bind", zolt::HostIdToString(m_net->Address(2, 10))}, {"remote"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"list", "--wait", "1.5"};
        args.insert(args.end(), c.choice.begin(), c.choice.end());
        SCOPED_TRACE(testing::PrintToString(args));
        int status = -1;
        auto list = Run(1, args, &status);
        EXPECT_EQ(status, 0) << list->Transcript();
        std::vector<std::string> nicks;
        for (const std::string& line : list->Lines()) {
            // The nick is the first word of each text line; the nicks are sorted so the order in
            // which peers arrived does not matter.
            nicks.push_back(line.substr(0, line.find(' ')));
        }
        std::sort(nicks.begin(), nicks.end());
        EXPECT_EQ(nicks, c.nicks) << list->Transcript();
    }
}

TEST_F(CliNetwork, RuntimeFailuresExitWith3AndSayWhy) {
    // The holder keeps port 8989 busy in namespace 1, so a list started there cannot bind it.
    auto holder = Start(1, {"listen", "--nick", "holder"});
    WaitListed(2, 1);
    // A namespace with no interface up.
    const std::string bare = m_net->AddNamespace("bare");
    struct Case {
        std::string name;
        std::string ns;
        std::vector<std::string> args;
        std::string says;
    };
    const std::vector<Case> cases = {
        {"port in use", Ns(1), {"list"}, "cannot open UDP port 8989: Address already in use"},
        {"no interface", bare, {"list"}, "no network interface is up"},
        {"unknown interface", Ns(2), {"list", "--interface", "eth9"}, "no interface eth9"},
        {"address of no interface",
         Ns(2),
         {"send", "--bind", "10.99.255.1", "x", "y"},
         "no interface 10.99.255.1"},
        // Nothing printed: the file is refused before anything is sent.
        {"capture in a missing folder",
         Ns(2),
         {"monitor", "--pcap", "/nonexistent-dravik/x.pcap"},
         "cannot create capture file /nonexistent-dravik/x.pcap: No such file or directory"},
        {"capture onto a directory",
         Ns(2),
         {"monitor", "--pcap", "/tmp"},
         "cannot create capture file /tmp: Is a directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int status = -1;
        auto cli = Finished(std::make_unique<CliProcess>(c.ns, c.args), &status);
        // Every runtime failure exits with 3, says why on standard error and prints nothing to
        // standard output.
        EXPECT_EQ(status, 3) << cli->Transcript();
        EXPECT_NE(cli->Err().find(c.says), std::string::npos) << cli->Transcript();
        EXPECT_EQ(cli->Out(), "");
    }
}

// The figure: how long `dravik-cli list --count 3` takes, start to exit, until it has the
// full list of three peers. Printed, not checked.
TEST_F(CliNetwork, FigureListOfThreePeers) {
    auto a = Start(1, {"listen", "--nick", "a"});
    auto b = Start(2, {"listen", "--nick", "b"});
    auto c = Start(3, {"listen", "--nick", "c"});
    // All three listeners have announced before timing starts, so each round measures only
    // discovery by a fresh process.
    WaitListed(4, 3);
    std::vector<double> ms;
    for (int round = 0; round < 7; ++round) {
        int status = -1;
        const auto started = Clock::now();
        auto list = Run(4, {"list", "--count", "3", "--wait", "10"}, &status);
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - started).count());
        ASSERT_EQ(status, 0) << list->Transcript();
        ASSERT_EQ(list->Lines().size(), 3u) << list->Transcript();
    }
    // After sorting, the middle element of the seven rounds, index 3, is the median, and the ends
    // are the minimum and maximum.
    std::sort(ms.begin(), ms.end());
    std::printf(
        "dravik-cli list --count 3: full list of 3 peers after %.1f ms (median of %zu "
        "runs; min %.1f ms, max %.1f ms; process start to exit)\n",
        ms[ms.size() / 2], ms.size(), ms.front(), ms.back());
}

TEST_F(CliNetwork, HelpVersionAndUsageErrorsAnswerAtOnce) {
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string out;  // a part of standard output; empty: none at all
        std::string err;  // a part of standard error; empty: none at all
    };
    // Help and version exit with 0; a bad option value, an unknown command or an empty standard
    // input for "-" exit with 2 before any network work.
    const std::vector<Case> cases = {
        {{"--help"}, 0, "Usage: dravik-cli", ""},
        {{"--version"}, 0, "dravik-cli 0.0.1\n", ""},
        {{"list", "--port", "70000"}, 2, "", "dravik-cli: --port: "},
        {{"frobnicate"}, 2, "", "unknown command \"frobnicate\"\nUsage: dravik-cli"},
        {{"send", "alice", "-"}, 2, "", "no text to send on standard input"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        // None of these gets as far as opening a socket; were one to, it stays in the namespace.
        int status = -1;
        auto cli = Run(1, c.args, &status);
        EXPECT_EQ(status, c.status);
        if (c.out.empty()) {
            EXPECT_EQ(cli->Out(), "");
        } else {
            EXPECT_NE(cli->Out().find(c.out), std::string::npos) << cli->Out();
        }
        if (c.err.empty()) {
            EXPECT_EQ(cli->Err(), "");
        } else {
            EXPECT_NE(cli->Err().find(c.err), std::string::npos) << cli->Err();
        }
    }
}

}  // namespace
