// End-to-end fuzz test: the real program, with a chat window, the protocol monitor (both of
// its pages) and the Network diagnostics window open, receives random and damaged datagrams
// of every type, with hostile nicks, descriptions and lines (hostiletexts.h), from three
// kinds of hosts: a peer it lists whose chat is open, a peer that keeps renaming itself and
// strangers that never announce themselves. It must not complain on stderr (a toolkit
// assertion, a GTK, GLib or Pango warning), show a window of its own making (an assertion or
// message box), keep the window manager's ping waiting or end; closed afterwards, it says BYE,
// exits with status 0 and writes its settings.
//
// DRAVIK_FUZZ_SECONDS sets how long the traffic runs (60 s unless set); DRAVIK_FUZZ_SEED
// replays a run (the seed is printed at the start of each).

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "announce.h"
#include "crowdrange.h"
#include "crowdsocket.h"
#include "dravikprocess.h"
#include "fuzzdatagrams.h"
#include "literal.h"
#include "ms.h"
#include "networkondisplay.h"
#include "peerdatagrams.h"
#include "peerprocess.h"
#include "stallwatch.h"
#include "tempdir.h"
#include "testnetwork.h"
#include "waitfor.h"
#include "xsession.h"
#include "zolt/defs.h"
#include "zolt/packet.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const unsigned short kPort = 8989;
// The namespaces: the program; the fuzzing hosts (its own address is the listed peer "bob",
// the renaming peer and the strangers are addresses of the crowd range behind it); the
// watching peer, which hears the program's BYE.
const int kProgramNs = 1;
const int kFuzzNs = 2;
const int kWatcherNs = 3;

const int kStrangers = 6;
const double kDatagramsPerSecond = 100;
// Every so many datagrams from bob, one is the INIT that once froze his chat window.
const unsigned long long kFrozenChatInitEvery = 500;
const auto kPingPeriod = 50ms;
// A window that stops answering for this long is stuck, not slow: this test looks for
// freezes and crashes on a machine busy with other tests and builds; how quickly the window
// answers is a figure it prints (and the benchmarks measure), not a bound it asserts.
const auto kLongestPingAnswer = 1000ms;
// Pings printed with the time they were sent, to tell what kept them waiting.
const auto kPingWorthTelling = 100ms;

// Where the windows go, apart from each other, so that each can be clicked.
const XSession::Rect kMainPlace{20, 40};
const XSession::Rect kChatPlace{480, 40};
const XSession::Rect kMonitorPlace{20, 520};
const XSession::Rect kNetworkPlace{660, 200};

// The protocol monitor's tabs, and a point near the top of the page under them: on the hex
// page the log's dark background, on the decoded page the filter row's light one.
enum class MonitorPage { Hex, Decoded };
const int kTabY = 22;
const int kHexTabX = 40;
const int kDecodedTabX = 115;
const int kPageProbeX = 10;
const int kPageProbeY = 60;
// The main window's contact list: a row's middle (rows are 20 pixels high).
const int kRowX = 60;
int RowY(int row) {
    return 90 + 20 * row;
}

bool IsDark(uint32_t pixel) {
    return ((pixel >> 16) & 0xff) + ((pixel >> 8) & 0xff) + (pixel & 0xff) < 3 * 0x40;
}

// What the program's output must never hold: its own report of a toolkit assertion, the
// toolkit's default assertion texts and menu-string complaint, and the warnings of GTK,
// GLib and Pango.
const char* const kComplaints[] = {
    "toolkit assertion", "assert \"",     "failed in",      "Invalid menu string",
    "Gtk-CRITICAL",      "Gtk-WARNING",   "GLib-CRITICAL",  "GLib-GObject-CRITICAL",
    "GLib-WARNING",      "Pango-WARNING", "Pango-CRITICAL",
};

// DRAVIK_FUZZ_SECONDS, else 60 s.
std::chrono::seconds FuzzDuration() {
    const char* set = std::getenv("DRAVIK_FUZZ_SECONDS");
    return std::chrono::seconds(set != nullptr ? std::atoi(set) : 60);
}

// DRAVIK_FUZZ_SEED, else a new one.
uint32_t FuzzSeed() {
    const char* set = std::getenv("DRAVIK_FUZZ_SEED");
    return set != nullptr ? static_cast<uint32_t>(std::strtoul(set, nullptr, 0))
                          : std::random_device()();
}

// The lines of output that hold a complaint.
std::string Complaints(const std::string& output) {
    std::istringstream lines(output);
    std::string found;
    for (std::string line; std::getline(lines, line);) {
        for (const char* complaint : kComplaints) {
            if (line.find(complaint) != std::string::npos) {
                found += line + "\n";
                break;
            }
        }
    }
    return found;
}

// The bytes in hex, a run of zeros at the end (an INIT's key field) counted instead.
std::string Hex(const DatagramBytes& bytes) {
    size_t end = bytes.size();
    while (end > zolt::kHeaderSize && bytes[end - 1] == 0) --end;
    std::string text;
    char byte[4];
    for (size_t i = 0; i < end; ++i) {
        std::snprintf(byte, sizeof byte, "%02x ", bytes[i]);
        text += byte;
    }
    if (end < bytes.size()) {
        text += "and " + std::to_string(bytes.size() - end) + " zero bytes";
    }
    return text;
}

// The datagrams of a fuzz run, sent from a crowd socket on a thread of their own at a steady
// rate until stopped: from bob (any type, now and then the INIT that froze his chat), from
// the renaming peer (INITs) and from the strangers (any type but INIT). What the program
// sends back is read and dropped. The latest datagrams are kept for the record of a fault.
class FuzzTraffic {
public:
    struct Sources {
        zolt::HostId bob;
        zolt::HostId renamer;
        std::vector<zolt::HostId> strangers;
    };
    struct Sent {
        Clock::time_point when;
        zolt::HostId from;
        DatagramBytes datagram;
    };

    FuzzTraffic(CrowdSocket& socket, const SockAddr& to, Sources sources, uint32_t seed)
        : m_socket(socket),
          m_to(to),
          m_sources(std::move(sources)),
          m_datagrams(seed),
          m_pick(seed ^ 0x9e3779b9u),
          m_thread(&FuzzTraffic::Run, this) {}
    ~FuzzTraffic() { Stop(); }

    FuzzTraffic(const FuzzTraffic&) = delete;
    FuzzTraffic& operator=(const FuzzTraffic&) = delete;

    void Stop() {
        m_stop = true;
        if (m_thread.joinable()) m_thread.join();
    }

    unsigned long long SentCount() const {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_sent;
    }
    unsigned long long RefusedCount() const {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_refused;
    }

    // The latest datagrams, oldest first, one line each: when, from where, the bytes.
    std::string Latest(Clock::time_point start) const {
        std::lock_guard<std::mutex> lock(m_lock);
        std::string text;
        for (const Sent& sent : m_latest) {
            text += "  +" + std::to_string(Ms(sent.when - start)) + " ms from " +
                    zolt::HostIdToString(sent.from) + ": " + Hex(sent.datagram) + "\n";
        }
        return text;
    }

private:
    static const size_t kKept = 30;

    void Run() {
        const auto period = std::chrono::duration_cast<Clock::duration>(
            std::chrono::duration<double>(1.0 / kDatagramsPerSecond));
        unsigned long long fromBob = 0;
        Clock::time_point next = Clock::now();
        while (!m_stop) {
            zolt::HostId from = 0;
            DatagramBytes datagram;
            const int roll = std::uniform_int_distribution<int>(0, 99)(m_pick);
            if (roll < 40) {
                from = m_sources.bob;
                datagram =
                    fromBob++ % kFrozenChatInitEvery == 0 ? FrozenChatInit() : m_datagrams.Any();
            } else if (roll < 60) {
                from = m_sources.renamer;
                datagram = m_datagrams.Rename();
            } else {
                std::uniform_int_distribution<size_t> which(0, m_sources.strangers.size() - 1);
                from = m_sources.strangers[which(m_pick)];
                datagram = m_datagrams.AnyButInit();
            }
            Send(from, std::move(datagram));
            Drain();
            next += period;
            std::this_thread::sleep_until(next);
        }
    }

    void Send(zolt::HostId from, DatagramBytes datagram) {
        const CrowdSocket::SendResult result = m_socket.Send({{&datagram, m_to, from}});
        std::lock_guard<std::mutex> lock(m_lock);
        m_sent += result.sent;
        m_refused += result.refused;
        m_latest.push_back(Sent{Clock::now(), from, std::move(datagram)});
        if (m_latest.size() > kKept) m_latest.pop_front();
    }

    void Drain() {
        unsigned char buffer[zolt::kMaxDatagramSize];
        while (m_socket.Receive(buffer, sizeof buffer)) {
        }
    }

    CrowdSocket& m_socket;
    const SockAddr m_to;
    const Sources m_sources;
    FuzzDatagrams m_datagrams;
    std::mt19937 m_pick;  // which source sends next
    std::atomic<bool> m_stop{false};
    mutable std::mutex m_lock;  // guards what follows
    unsigned long long m_sent = 0;
    unsigned long long m_refused = 0;
    std::deque<Sent> m_latest;
    std::thread m_thread;  // last: starts once everything above is ready
};

}  // namespace

class FuzzEndToEnd : public NetworkOnDisplay {
protected:
    FuzzEndToEnd() : NetworkOnDisplay(3) {}

    void SetUp() override {
        NetworkOnDisplay::SetUp();
        if (SetUpStopped()) return;
        RouteCrowd(Ns(kFuzzNs), m_net->Address(kFuzzNs), Ns(kProgramNs));
        m_crowd = std::make_unique<CrowdSocket>(Ns(kFuzzNs), kPort);
        m_watcher =
            std::make_unique<PeerProcess>(ZOLT_PEER_PROGRAM, Ns(kWatcherNs), "watcher", kPort);
        ASSERT_TRUE(m_watcher->WaitLine("READY", 5s)) << m_watcher->Transcript();
    }

    SockAddr Alice() const { return SockAddr(m_net->Address(kProgramNs), kPort); }
    zolt::HostId Bob() const { return m_net->Address(kFuzzNs); }

    // alice, once the watcher has heard her announce herself; her main window, moved to its
    // place (so that the position she saves at exit is one she did not start with).
    void StartAlice(DravikProcess::Monitor monitor) {
        m_home = std::make_unique<TempDir>("alice");
        DravikProcess::WriteConfig(m_home->Path(), "alice", kPort, monitor);
        m_alice = std::make_unique<DravikProcess>(DRAVIK_PROGRAM, Ns(kProgramNs), m_home->Path());
        ASSERT_TRUE(m_watcher->WaitLine("HOST_CONNECT " + Literal(Ip(kProgramNs)) + " alice", 15s))
            << "alice never announced herself\n"
            << m_watcher->Transcript() << m_alice->Output();
        m_main = Place("dravik", kMainPlace);
        ASSERT_NE(m_main, 0u) << "no main window\n" << m_alice->Output();
    }

    // The window of alice's titled title, moved to place; 0 when none appears.
    unsigned long Place(const std::string& title, const XSession::Rect& place) {
        const unsigned long window = m_x->WaitFor(title, m_alice->Pid(), 10s);
        if (window != 0) {
            EXPECT_TRUE(m_x->Move(window, place.x, place.y));
            m_known.insert(window);
        }
        return window;
    }

    // bob announces himself and says hello, which opens his chat window.
    void OpenBobsChat() {
        ASSERT_TRUE(AnnounceTo(*m_crowd, Bob(), Alice(), "bob", 5s))
            << "alice never answered bob's INIT\n"
            << m_alice->Output();
        const DatagramBytes hello = MessageDatagram("hello");
        ASSERT_EQ(m_crowd->Send({{&hello, Alice(), Bob()}}).sent, 1u);
        m_chat = Place("Chat - bob", kChatPlace);
        ASSERT_NE(m_chat, 0u) << "bob's line opened no chat window\n" << Windows();
    }

    // Tools > Network diagnostics.
    void OpenNetworkWindow() {
        ASSERT_TRUE(m_x->Activate(m_main));
        ASSERT_TRUE(m_x->Key("alt+t"));
        ASSERT_TRUE(m_x->Key("n"));
        m_network = Place("Network diagnostics", kNetworkPlace);
        ASSERT_NE(m_network, 0u) << "Tools > Network diagnostics opened nothing\n" << Windows();
    }

    // What is wrong with alice right now, in words; empty when nothing is: she has ended,
    // complained on her output, or shows a window that is none of hers (a dialog, an
    // assertion or message box). Chat windows other than bob's may open: strangers' lines
    // open some, and bob's opens again after a BYE of his has closed it.
    std::string Faults() {
        std::string faults;
        if (!m_alice->Process().Running()) {
            faults += "alice ended with status " +
                      std::to_string(m_alice->Process().Wait(0ms).value_or(-1)) + "\n";
        }
        const std::string complaints = Complaints(m_alice->Output());
        if (!complaints.empty()) {
            faults += "alice complained:\n" + complaints;
        }
        static const std::regex chat(R"((\([0-9]+\) )?Chat - )");
        for (unsigned long window : m_x->ManagedWindows(m_alice->Pid())) {
            const std::string title = m_x->Title(window);
            if (m_known.count(window) == 0 &&
                !std::regex_search(title, chat, std::regex_constants::match_continuous)) {
                faults += "a window that is none of alice's own: \"" + title + "\"\n";
            }
        }
        return faults;
    }

    // Closes the main window as the window manager's close button does: alice says BYE,
    // exits with status 0 and has written the main window's new position.
    void CloseAlice() {
        const size_t from = m_watcher->LineCount();
        const Clock::time_point closed = Clock::now();
        m_x->Close(m_main);
        EXPECT_TRUE(
            m_watcher->WaitLine("HOST_DISCONNECT " + Literal(Ip(kProgramNs)) + " 0", 5s, from))
            << "no BYE from alice\n"
            << m_watcher->Transcript();
        const std::optional<int> status = m_alice->Process().Wait(5s);
        std::printf("alice %s %lld ms after the close\n", status ? "ended" : "still ran",
                    Ms(Clock::now() - closed));
        ASSERT_TRUE(status) << "alice still runs 5 s after her main window was closed\n"
                            << Windows() << m_alice->Output();
        EXPECT_EQ(*status, 0) << m_alice->Output();

        const std::string config = DravikProcess::ReadConfig(m_home->Path());
        std::smatch x, y;
        ASSERT_TRUE(std::regex_search(config, x,
                                      std::regex(R"(\[MainWindow/Position\][^\[]*\nx=(-?\d+)\n)")))
            << "no position written\n"
            << config;
        ASSERT_TRUE(std::regex_search(config, y,
                                      std::regex(R"(\[MainWindow/Position\][^\[]*\ny=(-?\d+)\n)")))
            << config;
        // Moved away from where a window without a saved position starts, (0, 0).
        EXPECT_GT(std::stoi(x[1]), 0) << config;
        EXPECT_GT(std::stoi(y[1]), 0) << config;
    }

    // Clicks the monitor's tab for page and waits until the page shows.
    testing::AssertionResult ShowMonitorPage(unsigned long monitor, MonitorPage page) {
        if (!m_x->Activate(monitor) ||
            !m_x->Click(monitor, page == MonitorPage::Hex ? kHexTabX : kDecodedTabX, kTabY)) {
            return testing::AssertionFailure() << "xdotool failed";
        }
        return WaitFor(
            page == MonitorPage::Hex ? "the monitor's hex page" : "its decoded page", [&] {
                const XSession::Image image = m_x->Grab(monitor);
                return image.width > kPageProbeX && image.height > kPageProbeY &&
                       IsDark(image.At(kPageProbeX, kPageProbeY)) == (page == MonitorPage::Hex);
            });
    }

    // The pointer on a row of the contact list (a click selects it) and left there, so that
    // the row's tooltip comes up.
    testing::AssertionResult PointAtRow(int row) {
        if (!m_x->Activate(m_main) || !m_x->Click(m_main, kRowX, RowY(row))) {
            return testing::AssertionFailure() << "xdotool failed";
        }
        return testing::AssertionSuccess();
    }

    // Check in the Network diagnostics window (its mnemonic, alt+h).
    testing::AssertionResult AskForNetworkChecks() {
        if (!m_x->Activate(m_network) || !m_x->Key("alt+h")) {
            return testing::AssertionFailure() << "xdotool failed";
        }
        return testing::AssertionSuccess();
    }

    std::string Windows() { return "windows, bottom first:\n" + m_x->Describe(); }

    std::unique_ptr<CrowdSocket> m_crowd;
    std::unique_ptr<PeerProcess> m_watcher;
    std::unique_ptr<TempDir> m_home;
    std::unique_ptr<DravikProcess> m_alice;
    unsigned long m_main = 0;
    unsigned long m_chat = 0;
    unsigned long m_network = 0;
    std::set<unsigned long> m_known;  // alice's windows that the test opened
};

// The INIT that froze a chat window: bob, whose chat is open, renames himself with 26 bytes
// of invalid UTF-8, ampersands, a newline and control characters. alice takes the new name
// without a complaint or a box, and closes normally afterwards.
TEST_F(FuzzEndToEnd, RenameToTheFrozenChatNameWhileTheChatIsOpen) {
    ASSERT_NO_FATAL_FAILURE(StartAlice(DravikProcess::Monitor::Closed));
    ASSERT_NO_FATAL_FAILURE(OpenBobsChat());

    const DatagramBytes rename = FrozenChatInit();
    ASSERT_EQ(m_crowd->Send({{&rename, Alice(), Bob()}}).sent, 1u);
    // The new name shows in the chat window's title.
    EXPECT_TRUE(WaitFor("bob's chat window to take his new name",
                        [&] { return m_x->Title(m_chat).find("bob") == std::string::npos; }))
        << "the title is \"" << m_x->Title(m_chat) << "\"\n"
        << m_alice->Output();
    // Time for the toolkit to complain, as it did.
    std::this_thread::sleep_for(1s);
    const std::string faults = Faults();
    EXPECT_TRUE(faults.empty()) << faults << Windows() << "alice's output:\n" << m_alice->Output();
    CloseAlice();
}

// 60 s (DRAVIK_FUZZ_SECONDS) of random and damaged datagrams from bob, whose chat is open,
// a renaming peer and strangers, while the protocol monitor shows one page and then the
// other and the Network diagnostics window is open.
TEST_F(FuzzEndToEnd, RandomDatagramsFromPeersAndStrangers) {
    const uint32_t seed = FuzzSeed();
    const std::chrono::seconds duration = FuzzDuration();
    std::printf("fuzz seed %u (DRAVIK_FUZZ_SEED=%u replays it), %lld s\n", seed, seed,
                static_cast<long long>(duration.count()));
    RecordProperty("seed", std::to_string(seed));

    ASSERT_NO_FATAL_FAILURE(StartAlice(DravikProcess::Monitor::OpenAtStart));
    const unsigned long monitor = Place("Protocol monitor", kMonitorPlace);
    ASSERT_NE(monitor, 0u) << "no protocol monitor\n" << Windows();
    ASSERT_NO_FATAL_FAILURE(OpenBobsChat());
    const std::vector<zolt::HostId> crowd = CrowdAddresses(1 + kStrangers);
    ASSERT_TRUE(AnnounceTo(*m_crowd, crowd[0], Alice(), "renamer", 5s))
        << "alice never answered the renaming peer's INIT";
    ASSERT_NO_FATAL_FAILURE(OpenNetworkWindow());

    StallWatch watch(m_main, kPingPeriod);
    const Clock::time_point start = Clock::now();
    FuzzTraffic traffic(
        *m_crowd, Alice(),
        {Bob(), crowd[0], std::vector<zolt::HostId>(crowd.begin() + 1, crowd.end())}, seed);

    // What a user does meanwhile, one step after another spread over the run: the monitor's
    // pages in turn (the hex page shows first), the network checks asked for, the pointer on
    // the rows of bob and of the renaming peer (their tooltips).
    struct Step {
        const char* what;
        std::function<testing::AssertionResult()> act;
    };
    const std::vector<Step> steps = {
        {"the monitor's decoded page",
         [&] { return ShowMonitorPage(monitor, MonitorPage::Decoded); }},
        {"the pointer on bob's row", [&] { return PointAtRow(1); }},
        {"the network checks", [&] { return AskForNetworkChecks(); }},
        {"the monitor's hex page", [&] { return ShowMonitorPage(monitor, MonitorPage::Hex); }},
        {"the pointer on the renaming peer's row", [&] { return PointAtRow(2); }},
        {"the monitor's decoded page",
         [&] { return ShowMonitorPage(monitor, MonitorPage::Decoded); }},
    };
    std::string faults;
    size_t done = 0;
    while (faults.empty() && Clock::now() - start < duration) {
        std::this_thread::sleep_for(500ms);
        if (done < steps.size() &&
            Clock::now() - start >= duration * (done + 1) / (steps.size() + 1)) {
            std::printf("+%lld ms: %s\n", Ms(Clock::now() - start), steps[done].what);
            EXPECT_TRUE(steps[done].act()) << steps[done].what << "\n" << Windows();
            ++done;
        }
        faults = Faults();
        if (watch.Longest(start) > kLongestPingAnswer) {
            faults += "a ping waited " + std::to_string(Ms(watch.Longest(start))) + " ms\n";
        }
    }
    traffic.Stop();
    const Clock::duration longest = watch.Longest(start);
    watch.Stop();
    std::printf("%llu datagrams in %lld ms (%llu refused); %zu pings, the longest answer %lld ms\n",
                traffic.SentCount(), Ms(Clock::now() - start), traffic.RefusedCount(),
                watch.Answered(), Ms(longest));
    for (const StallWatch::Sample& sample : watch.Samples()) {
        if (sample.roundTrip > kPingWorthTelling) {
            std::printf("  a ping at +%lld ms waited %lld ms\n", Ms(sample.sent - start),
                        Ms(sample.roundTrip));
        }
    }
    ASSERT_TRUE(faults.empty()) << faults << "seed " << seed << "; the latest datagrams:\n"
                                << traffic.Latest(start) << Windows() << "alice's output:\n"
                                << m_alice->Output();
    EXPECT_EQ(traffic.RefusedCount(), 0u);
    CloseAlice();
}
