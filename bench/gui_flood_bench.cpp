// The dravik program under floods, measured from outside. Prints figures, asserts nothing.
// Needs root (every program and socket stays inside private network namespaces) and an X
// display with a window manager: scripts/with-display.sh build/bench/gui_flood_bench.
//
//   gui_flood_bench [a] [b] [c]      (default: all three)
//
//   a  strangers: one MESSAGE from each of 1,000 hosts that never announced themselves,
//      spread over 10 s (all routed through one gateway address); right after, a message
//      from a peer alice knows (zolt_peer)
//   b  one peer: 861,000 MESSAGEs in 10 s (86,100 a second) from a peer alice knows
//   c  monitor: 1,500 MESSAGEs a second for 20 s from a peer alice knows, with the
//      protocol monitor open; then the main window is closed
//
// Per scenario: VmRSS before the traffic and VmHWM (its peak) at the end, RssAnon before and
// its peak (sampled every 100 ms); the longest main-loop stall, from a _NET_WM_PING sent to
// the main window every 50 ms (one out at a time); after the traffic, when the window
// answered a ping within 100 ms again and when the process went idle (under 5 % of one core
// over 200 ms); datagrams the kernel dropped on alice's socket; her open chat windows. (a)
// adds the known peer's message to its chat window, (c) the close to the process's end.

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "announce.h"
#include "crowdrange.h"
#include "crowdsocket.h"
#include "dravikprocess.h"
#include "flood.h"
#include "peerdatagrams.h"
#include "peerprocess.h"
#include "procstat.h"
#include "socketdrops.h"
#include "stallwatch.h"
#include "tempdir.h"
#include "testnetwork.h"
#include "xsession.h"
#include "zolt/defs.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const unsigned short kPort = 8989;
// The namespaces: the program, the flooding hosts, the scripted peer.
const int kProgramNs = 1;
const int kFloodNs = 2;
const int kPeerNs = 3;
const int kStrangers = 1000;
// A ping answered within kPrompt counts as prompt; under kIdleShare of one core over
// kIdleSpan the process counts as idle.
const Clock::duration kPrompt = 100ms;
const double kIdleShare = 0.05;
const Clock::duration kIdleSpan = 200ms;
const Clock::duration kSampleEvery = 100ms;
// How long recovery and the exit are waited for at most.
const std::chrono::milliseconds kGiveUp = 120s;

double Seconds(Clock::duration span) {
    return std::chrono::duration<double>(span).count();
}

double Mb(long kb) {
    return kb / 1024.0;
}

struct Scenario {
    char key;
    const char* title;
    bool strangers;  // from kStrangers crowd addresses; else from one peer alice knows
    bool monitor;    // the protocol monitor open
    double perSecond;
    unsigned long long total;
};

struct Figures {
    const Scenario* scenario = nullptr;
    unsigned long long sent = 0;
    double sendSeconds = 0;
    long rssStartKb = 0;
    long rssPeakKb = 0;
    long anonStartKb = 0;
    long anonPeakKb = 0;
    double longestStall = 0;                 // seconds
    std::optional<double> promptAfter;       // seconds after the traffic
    std::optional<double> idleAfter;         // seconds after the traffic
    std::optional<double> knownPeerMessage;  // (a): seconds after the traffic to its window
    long long drops = -1;
    size_t chatWindows = 0;
    std::optional<double> exitAfterClose;  // (c)
    int exitStatus = -1;
    bool byeSeen = false;
};

// One scenario's world: the network, the scripted peer, alice with her main window, and the
// socket the flood leaves from (for one peer, announced to alice).
struct Stage {
    explicit Stage(const Scenario& scenario);

    zolt::HostId AliceAddress() const { return net.Address(kProgramNs); }
    SockAddr Alice() const { return SockAddr(AliceAddress(), kPort); }
    std::vector<zolt::HostId> Sources(const Scenario& scenario) const {
        return scenario.strangers ? CrowdAddresses(kStrangers)
                                  : std::vector<zolt::HostId>{net.Address(kFloodNs)};
    }

    TestNetwork net;
    XSession x;
    PeerProcess peer;
    TempDir home;
    std::unique_ptr<DravikProcess> alice;
    unsigned long mainWindow = 0;
    std::unique_ptr<CrowdSocket> flooder;
};

Stage::Stage(const Scenario& scenario)
    : net("zb", 3),
      peer(ZOLT_PEER_PROGRAM, net.Namespace(kPeerNs), "probe", kPort),
      home("flood-alice") {
    if (!peer.WaitLine("READY", 5s)) {
        throw std::runtime_error("the scripted peer did not start");
    }
    if (scenario.strangers) {
        RouteCrowd(net.Namespace(kFloodNs), net.Address(kFloodNs), net.Namespace(kProgramNs));
    }
    DravikProcess::WriteConfig(
        home.Path(), "alice", kPort,
        scenario.monitor ? DravikProcess::Monitor::OpenAtStart : DravikProcess::Monitor::Closed);
    alice = std::make_unique<DravikProcess>(DRAVIK_PROGRAM, net.Namespace(kProgramNs), home.Path());
    // The peer's answer to alice's announcement: from then on she lists it as announced.
    if (!peer.WaitLine("SEND " + zolt::HostIdToString(AliceAddress()) + " 0 [0-9]+", 15s)) {
        throw std::runtime_error("the peer never answered alice");
    }
    mainWindow = x.WaitFor("dravik", alice->Pid(), 15s);
    if (mainWindow == 0) {
        throw std::runtime_error("alice showed no main window");
    }
    if (scenario.monitor && x.WaitFor("Protocol monitor", alice->Pid(), 10s) == 0) {
        throw std::runtime_error("alice showed no protocol monitor");
    }
    flooder = std::make_unique<CrowdSocket>(net.Namespace(kFloodNs), kPort);
    if (!scenario.strangers &&
        !AnnounceTo(*flooder, net.Address(kFloodNs), Alice(), "flooder", 5s)) {
        throw std::runtime_error("alice never answered the flooder's INIT");
    }
}

// CPU share of one core the process used between two samples.
double CpuShare(const ProcStat& before, const ProcStat& after, Clock::duration span) {
    return static_cast<double>(RunNsBetween(before, after)) / 1e9 / Seconds(span);
}

using Samples = std::vector<std::pair<Clock::time_point, ProcStat>>;

// True when the process used under kIdleShare of a core over the last kIdleSpan of samples;
// from: when that span began.
bool IdleLately(const Samples& samples, Clock::time_point& from) {
    const size_t span = static_cast<size_t>(kIdleSpan / kSampleEvery);
    if (samples.size() <= span) {
        return false;
    }
    const auto& [begin, before] = samples[samples.size() - 1 - span];
    const auto& [end, after] = samples.back();
    from = begin;
    return CpuShare(before, after, end - begin) < kIdleShare;
}

// When the answer came to the first ping sent after from that was answered promptly.
std::optional<Clock::time_point> PromptAnswer(const StallWatch& watch, Clock::time_point from) {
    for (const StallWatch::Sample& sample : watch.Samples()) {
        if (sample.sent >= from && sample.answered && sample.roundTrip <= kPrompt) {
            return sample.sent + sample.roundTrip;
        }
    }
    return std::nullopt;
}

// Sends the scenario's traffic, sampling alice's memory meanwhile.
void SendTraffic(Stage& stage, const Scenario& scenario, Figures& figures) {
    const DatagramBytes message =
        MessageDatagram(scenario.strangers ? "hello from nobody" : "flood");
    Flood flood(*stage.flooder, Flood::Settings{message, stage.Alice(), stage.Sources(scenario),
                                                scenario.perSecond, scenario.total});
    const auto deadline =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(
                           std::chrono::duration<double>(scenario.total / scenario.perSecond + 30));
    while (!flood.WaitDone(std::chrono::duration_cast<std::chrono::milliseconds>(kSampleEvery)) &&
           Clock::now() < deadline) {
        figures.anonPeakKb = std::max(figures.anonPeakKb, ReadProc(stage.alice->Pid()).anonKb);
    }
    flood.Stop();
    figures.sent = flood.Counts().sent;
    figures.sendSeconds = Seconds(flood.Counts().took);
}

// After the traffic, every kSampleEvery until the window answers promptly, the process is
// idle and (a) the known peer's window is open, or kGiveUp: when each happened, and alice's
// memory.
void WatchRecovery(Stage& stage, const StallWatch& watch, Clock::time_point trafficEnd,
                   Figures& figures) {
    const pid_t pid = stage.alice->Pid();
    const bool awaitPeer = figures.scenario->strangers;
    Samples samples;
    while (Clock::now() - trafficEnd < kGiveUp && (!figures.promptAfter || !figures.idleAfter ||
                                                   (awaitPeer && !figures.knownPeerMessage))) {
        samples.emplace_back(Clock::now(), ReadProc(pid));
        figures.anonPeakKb = std::max(figures.anonPeakKb, samples.back().second.anonKb);
        if (!figures.promptAfter) {
            if (const auto prompt = PromptAnswer(watch, trafficEnd)) {
                figures.promptAfter = Seconds(*prompt - trafficEnd);
            }
        }
        Clock::time_point quietFrom;
        if (!figures.idleAfter && IdleLately(samples, quietFrom)) {
            figures.idleAfter = Seconds(std::max(quietFrom, trafficEnd) - trafficEnd);
        }
        if (awaitPeer && !figures.knownPeerMessage && !stage.x.Find("Chat - probe", pid).empty()) {
            figures.knownPeerMessage = Seconds(Clock::now() - trafficEnd);
        }
        std::this_thread::sleep_for(kSampleEvery);
    }
}

size_t ChatWindows(XSession& x, pid_t pid) {
    size_t count = 0;
    for (const std::string& title : x.Titles(pid)) {
        count += title.rfind("Chat - ", 0) == 0;
    }
    return count;
}

// Closes the main window and times the end of the process; the peer should see a BYE.
void WatchExit(Stage& stage, Figures& figures) {
    const size_t from = stage.peer.LineCount();
    const Clock::time_point closed = Clock::now();
    stage.x.Close(stage.mainWindow);
    if (const std::optional<int> status = stage.alice->Process().Wait(kGiveUp)) {
        figures.exitAfterClose = Seconds(Clock::now() - closed);
        figures.exitStatus = *status;
    }
    const std::string bye = "HOST_DISCONNECT " + zolt::HostIdToString(stage.AliceAddress()) + " 0";
    figures.byeSeen = stage.peer.WaitLine(bye, 2s, from).has_value();
}

Figures Run(const Scenario& scenario) {
    Stage stage(scenario);
    Figures figures;
    figures.scenario = &scenario;
    const pid_t pid = stage.alice->Pid();
    std::this_thread::sleep_for(1s);  // the start-up's work done
    const ProcStat before = ReadProc(pid);
    figures.rssStartKb = before.rssKb;
    figures.anonStartKb = before.anonKb;
    figures.anonPeakKb = before.anonKb;

    StallWatch watch(stage.mainWindow, 50ms);
    const Clock::time_point start = Clock::now();
    SendTraffic(stage, scenario, figures);
    const Clock::time_point trafficEnd = Clock::now();
    if (scenario.strangers) {
        stage.peer.Command("msg " + zolt::HostIdToString(stage.AliceAddress()) + " still here");
    }
    WatchRecovery(stage, watch, trafficEnd, figures);
    figures.longestStall = Seconds(watch.Longest(start));
    watch.Stop();
    figures.rssPeakKb = ReadProc(pid).peakRssKb;
    figures.drops = SocketDrops(stage.net.Namespace(kProgramNs), kPort);
    figures.chatWindows = ChatWindows(stage.x, pid);
    if (scenario.monitor) {
        WatchExit(stage, figures);
    }
    return figures;
}

std::string SecondsText(const std::optional<double>& seconds) {
    char text[64];
    if (seconds) {
        std::snprintf(text, sizeof text, "%.2f s", *seconds);
    } else {
        std::snprintf(text, sizeof text, "> %.0f s", Seconds(kGiveUp));
    }
    return text;
}

void Print(const Figures& f) {
    std::printf("\n== (%c) %s\n", f.scenario->key, f.scenario->title);
    std::printf("sent %llu datagrams in %.2f s (%.0f a second)\n", f.sent, f.sendSeconds,
                f.sendSeconds > 0 ? f.sent / f.sendSeconds : 0.0);
    std::printf(
        "VmRSS before %.1f MB, peak (VmHWM) %.1f MB; RssAnon before %.1f MB, peak %.1f MB\n",
        Mb(f.rssStartKb), Mb(f.rssPeakKb), Mb(f.anonStartKb), Mb(f.anonPeakKb));
    std::printf("longest main-loop stall (ping round trip) %.3f s\n", f.longestStall);
    std::printf("after the traffic: a ping answered within %.0f ms after %s, idle after %s\n",
                Seconds(kPrompt) * 1000, SecondsText(f.promptAfter).c_str(),
                SecondsText(f.idleAfter).c_str());
    std::printf("kernel drops on alice's socket: %lld; chat windows open: %zu\n", f.drops,
                f.chatWindows);
    if (f.scenario->strangers) {
        std::printf(
            "the known peer's message, sent after the traffic, opened its window after %s\n",
            SecondsText(f.knownPeerMessage).c_str());
    }
    if (f.scenario->monitor) {
        std::printf("main window closed: the process ended after %s with status %d; BYE %s\n",
                    SecondsText(f.exitAfterClose).c_str(), f.exitStatus,
                    f.byeSeen ? "seen by the peer" : "NOT seen by the peer");
    }
}

std::string Extra(const Figures& f) {
    if (f.scenario->strangers) {
        const size_t strangers = f.chatWindows - (f.knownPeerMessage ? 1 : 0);
        return "known peer's message: " + SecondsText(f.knownPeerMessage) + "; " +
               std::to_string(strangers) + " stranger windows";
    }
    if (f.scenario->monitor) {
        return "close → exit: " + SecondsText(f.exitAfterClose) + ", status " +
               std::to_string(f.exitStatus) + (f.byeSeen ? ", BYE seen" : ", no BYE");
    }
    return "";
}

void PrintTable(const std::vector<Figures>& all) {
    std::printf(
        "\n| Scenario | VmRSS before → peak | RssAnon before → peak | longest stall | prompt "
        "again after | idle after | extra |\n|---|---|---|---|---|---|---|\n");
    for (const Figures& f : all) {
        std::printf("| (%c) | %.0f → %.0f MB | %.0f → %.0f MB | %.2f s | %s | %s | %s |\n",
                    f.scenario->key, Mb(f.rssStartKb), Mb(f.rssPeakKb), Mb(f.anonStartKb),
                    Mb(f.anonPeakKb), f.longestStall, SecondsText(f.promptAfter).c_str(),
                    SecondsText(f.idleAfter).c_str(), Extra(f).c_str());
    }
}

double LoadAverage() {
    double load = -1;
    if (FILE* file = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(file, "%lf", &load) != 1) {
            load = -1;
        }
        std::fclose(file);
    }
    return load;
}

}  // namespace

int main(int argc, char** argv) {
    if (geteuid() != 0) {
        std::fprintf(stderr, "gui_flood_bench: needs root (private network namespaces)\n");
        return 2;
    }
    static const Scenario scenarios[] = {
        {'a', "1,000 strangers, one MESSAGE each over 10 s", true, false, 100, kStrangers},
        {'b', "one known peer, 861,000 MESSAGEs in 10 s", false, false, 86100, 861000},
        {'c', "one known peer, 1,500 MESSAGEs a second for 20 s, protocol monitor open", false,
         true, 1500, 30000},
    };
    std::set<char> chosen;
    for (int i = 1; i < argc; ++i) {
        chosen.insert(argv[i][0]);
    }
    std::printf("gui_flood_bench on %ld cores, load average %.2f at the start\n",
                sysconf(_SC_NPROCESSORS_ONLN), LoadAverage());
    const Clock::time_point start = Clock::now();
    std::vector<Figures> all;
    try {
        for (const Scenario& scenario : scenarios) {
            if (chosen.empty() || chosen.count(scenario.key) != 0) {
                all.push_back(Run(scenario));
                Print(all.back());
            }
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "gui_flood_bench: %s\n", e.what());
        return 1;
    }
    PrintTable(all);
    std::printf("\nrun took %.0f s; load average %.2f at the end\n", Seconds(Clock::now() - start),
                LoadAverage());
    return 0;
}
