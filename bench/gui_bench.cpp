// Figures of the dravik program, beside a minimal wxWidgets program where a comparison
// makes sense. Prints figures, asserts nothing. Needs root (the programs run only inside
// private network namespaces) and an X display; bench/gui_bench.sh provides both phases:
//
//   gui_bench startup   on an X server WITHOUT a window manager: time from fork/exec to
//                       the main window's MapNotify (seen on the root window), median of
//                       runs; resident memory after 10 s idle; CPU over 30 s idle
//   gui_bench latency   on an X server WITH a window manager: Enter in alice's chat
//                       window to (a) the message at a scripted peer and (b) the first
//                       changed pixel of bob's chat window, median of 20 messages

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <dlfcn.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "childprocess.h"
#include "dravikprocess.h"
#include "peerprocess.h"
#include "procstat.h"
#include "tempdir.h"
#include "testnetwork.h"
#include "windowpid.h"
#include "xsession.h"
#include "zolt/defs.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

long long NowNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

double Median(std::vector<double> values) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void PrintSeries(const char* what, const std::vector<double>& values, const char* unit) {
    if (values.empty()) {
        std::printf("%-46s no samples\n", what);
        return;
    }
    std::printf("%-46s median %8.2f %s  min %8.2f  max %8.2f  (n=%zu)\n", what, Median(values),
                unit, *std::min_element(values.begin(), values.end()),
                *std::max_element(values.begin(), values.end()), values.size());
}

// Own X connection for the measurements that need events or raw input.
class Probe {
public:
    Probe() : m_display(XOpenDisplay(nullptr)) {
        if (m_display == nullptr) {
            throw std::runtime_error("cannot open the X display");
        }
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        // XTEST through the run-time library: real key events without an xdotool process
        // start between the timestamp and the key.
        m_xtest = dlopen("libXtst.so.6", RTLD_NOW);
        if (m_xtest != nullptr) {
            m_fakeKey = reinterpret_cast<FakeKey>(dlsym(m_xtest, "XTestFakeKeyEvent"));
        }
    }
    ~Probe() {
        XCloseDisplay(m_display);
        if (m_xtest != nullptr) {
            dlclose(m_xtest);
        }
    }

    // Call before starting the program: top-level maps are reported on the root window
    // when no window manager redirects them.
    void WatchMaps() {
        XSelectInput(m_display, DefaultRootWindow(m_display), SubstructureNotifyMask);
        XSync(m_display, True);
    }

    // Time at which a top-level window of pid was mapped; nullopt on timeout.
    std::optional<long long> WaitMapped(pid_t pid, std::chrono::milliseconds timeout) {
        const auto deadline = Clock::now() + timeout;
        while (Clock::now() < deadline) {
            while (XPending(m_display) > 0) {
                XEvent event;
                XNextEvent(m_display, &event);
                if (event.type == MapNotify && WindowPid(m_display, event.xmap.window) == pid) {
                    const long long at = NowNs();
                    XSelectInput(m_display, DefaultRootWindow(m_display), NoEventMask);
                    return at;
                }
            }
            pollfd pfd{ConnectionNumber(m_display), POLLIN, 0};
            poll(&pfd, 1, 1);
        }
        return std::nullopt;
    }

    bool CanPressKeys() const { return m_fakeKey != nullptr; }

    // Presses and releases Return; the time just before the press is sent.
    long long PressReturn() {
        const KeyCode code = XKeysymToKeycode(m_display, XK_Return);
        const long long at = NowNs();
        m_fakeKey(m_display, code, True, 0);
        m_fakeKey(m_display, code, False, 0);
        XFlush(m_display);
        return at;
    }

    std::vector<uint32_t> Pixels(unsigned long window, int width, int height) {
        std::vector<uint32_t> pixels;
        XImage* image = XGetImage(m_display, window, 0, 0, static_cast<unsigned>(width),
                                  static_cast<unsigned>(height), AllPlanes, ZPixmap);
        if (image == nullptr) {
            return pixels;
        }
        const size_t bytes = static_cast<size_t>(image->bytes_per_line) * height;
        pixels.resize(bytes / 4 + 1);
        std::memcpy(pixels.data(), image->data, bytes);
        XDestroyImage(image);
        return pixels;
    }

private:
    using FakeKey = int (*)(Display*, unsigned int, int, unsigned long);

    Display* m_display;
    void* m_xtest = nullptr;
    FakeKey m_fakeKey = nullptr;
};

struct Setup {
    std::string dravik;
    std::string minimal;
    std::string peer;
};

std::vector<std::string> ProgramEnv(const std::string& home) {
    return {"HOME=" + home,    "LANG=C.UTF-8",   "LC_ALL=C.UTF-8",
            "GDK_BACKEND=x11", "NO_AT_BRIDGE=1", "GSETTINGS_BACKEND=memory"};
}

// Starts program in netns and measures fork/exec to the MapNotify of its first top-level.
std::optional<double> StartupOnce(Probe& probe, const std::string& program,
                                  const std::string& netns, const std::string& home) {
    ChildProcess::Options options;
    options.netns = netns;
    options.env = ProgramEnv(home);
    probe.WatchMaps();
    const long long start = NowNs();
    ChildProcess child({program}, options);
    const std::optional<long long> mapped = probe.WaitMapped(child.Pid(), 20s);
    child.Stop();
    if (!mapped) {
        return std::nullopt;
    }
    return (*mapped - start) / 1e6;
}

void StartupPhase(const Setup& setup, int runs) {
    TestNetwork net("zb", 2);
    Probe probe;
    XSession x;
    TempDir minimalHome("bench-min");
    TempDir dravikHome("bench-dravik");
    DravikProcess::WriteConfig(dravikHome.Path(), "alice");

    std::vector<double> minimal, dravik;
    // Interleaved, so that both see the same state of caches and machine load.
    for (int i = 0; i < runs + 1; ++i) {
        const auto a = StartupOnce(probe, setup.minimal, net.Namespace(1), minimalHome.Path());
        const auto b = StartupOnce(probe, setup.dravik, net.Namespace(2), dravikHome.Path());
        if (i == 0) {
            continue;  // the first run of each fills the page cache
        }
        if (a) minimal.push_back(*a);
        if (b) dravik.push_back(*b);
    }
    std::printf("\n== Start-up: fork/exec to MapNotify of the main window (no window manager)\n");
    PrintSeries("minimal wxWidgets frame", minimal, "ms");
    PrintSeries("dravik (connecting, one namespace)", dravik, "ms");
    if (!minimal.empty() && !dravik.empty()) {
        std::printf("%-46s %.2f (target <= 1.3)\n", "ratio dravik / minimal",
                    Median(dravik) / Median(minimal));
    }

    // Memory and CPU: both programs running idle side by side; dravik is connected and
    // sees one peer.
    PeerProcess peer(setup.peer, net.Namespace(1), "probe");
    peer.WaitLine("READY", 5s);
    ChildProcess::Options minimalOptions;
    minimalOptions.netns = net.Namespace(1);
    minimalOptions.env = ProgramEnv(minimalHome.Path());
    ChildProcess minimalProgram({setup.minimal}, minimalOptions);
    DravikProcess dravikProgram(setup.dravik, net.Namespace(2), dravikHome.Path());
    const bool listed =
        peer.WaitLine("HOST_CONNECT " + zolt::HostIdToString(net.Address(2)) + " alice", 15s)
            .has_value();
    x.WaitFor("minimal", minimalProgram.Pid(), 15s);
    x.WaitFor("dravik", dravikProgram.Pid(), 15s);
    std::this_thread::sleep_for(10s);
    const ProcStat minimalIdle = ReadProc(minimalProgram.Pid());
    const ProcStat dravikIdle = ReadProc(dravikProgram.Pid());
    std::printf("\n== Resident memory (VmRSS) after 10 s idle\n");
    std::printf("%-46s %8ld kB\n", "minimal wxWidgets frame", minimalIdle.rssKb);
    std::printf("%-46s %8ld kB%s\n", "dravik (connected, one peer listed)", dravikIdle.rssKb,
                listed ? "" : "  (peer never saw it connect!)");
    if (minimalIdle.rssKb > 0) {
        std::printf("%-46s %.2f (target <= 1.3)\n", "ratio dravik / minimal",
                    static_cast<double>(dravikIdle.rssKb) / minimalIdle.rssKb);
    }

    const auto from = Clock::now();
    std::this_thread::sleep_for(30s);
    const double seconds = std::chrono::duration<double>(Clock::now() - from).count();
    const ProcStat minimalAfter = ReadProc(minimalProgram.Pid());
    const ProcStat dravikAfter = ReadProc(dravikProgram.Pid());
    const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
    auto percent = [&](const ProcStat& a, const ProcStat& b) {
        return 100.0 * static_cast<double>(RunNsBetween(a, b)) / 1e9 / seconds;
    };
    std::printf(
        "\n== CPU over %.0f s idle (schedstat run time of all threads; utime+stime "
        "ticks of %.0f ms beside)\n",
        seconds, 1000 / tick);
    std::printf("%-46s %7.4f %% of one core (%lld ticks)\n", "minimal wxWidgets frame",
                percent(minimalIdle, minimalAfter), minimalAfter.ticks - minimalIdle.ticks);
    std::printf("%-46s %7.4f %% of one core (%lld ticks; target < 0.1 %%)\n",
                "dravik (connected, one peer)", percent(dravikIdle, dravikAfter),
                dravikAfter.ticks - dravikIdle.ticks);
}

// Double-clicks row of the main window's contact list (rows of 20 pixels under the menu
// bar) and returns the chat window that opens.
// top: the list's first pixel row, found on the first call while no row is selected (a
// selected row is not white) and kept for later calls.
unsigned long OpenChat(XSession& x, unsigned long main, pid_t pid, int row, const std::string& nick,
                       int& top) {
    x.Activate(main);
    const auto deadline = Clock::now() + 5s;
    const bool known = top >= 0;
    bool drawn = false;
    while (!drawn && Clock::now() < deadline) {
        std::this_thread::sleep_for(50ms);
        const XSession::Image image = x.Grab(main);
        if (!known) {
            top = -1;
        }
        for (int y = 0; y + 8 < image.height && top < 0; ++y) {
            bool white = true;
            for (int dy = 0; dy < 8 && white; ++dy) {
                white = image.At(1, y + dy) == 0xFFFFFF;
            }
            if (white) top = y;
        }
        // The row's nickname has been drawn right of the icon.
        for (int y = top + row * 20 + 2; top >= 0 && y < top + row * 20 + 18 && !drawn; ++y) {
            for (int col = 24; col < 60 && y < image.height && !drawn; ++col) {
                drawn = (image.At(col, y) & 0xFF) < 0x80;
            }
        }
    }
    if (!drawn) {
        std::printf("row %d of the main window never drawn\n", row);
        return 0;
    }
    x.DoubleClick(main, 40, top + row * 20 + 10);
    return x.WaitFor("Chat - " + nick, pid, 5s);
}

void LatencyPhase(const Setup& setup, int count) {
    TestNetwork net("zb", 3);
    Probe probe;
    XSession x;
    if (!probe.CanPressKeys()) {
        std::printf("libXtst.so.6 not found: no latency figures\n");
        return;
    }
    TempDir aliceHome("bench-alice");
    TempDir bobHome("bench-bob");
    DravikProcess::WriteConfig(aliceHome.Path(), "alice");
    DravikProcess::WriteConfig(bobHome.Path(), "bob");
    PeerProcess peer(setup.peer, net.Namespace(3), "probe", 8989, {"--times"});
    peer.WaitLine(".* READY", 5s);
    DravikProcess alice(setup.dravik, net.Namespace(1), aliceHome.Path());
    const std::string aliceIp = zolt::HostIdToString(net.Address(1));
    peer.WaitLine(".* HOST_CONNECT " + aliceIp + " alice", 15s);
    DravikProcess bob(setup.dravik, net.Namespace(2), bobHome.Path());
    peer.WaitLine(".* HOST_CONNECT " + zolt::HostIdToString(net.Address(2)) + " bob", 15s);

    const unsigned long aliceMain = x.WaitFor("dravik", alice.Pid(), 15s);
    const unsigned long bobMain = x.WaitFor("dravik", bob.Pid(), 15s);
    x.Move(aliceMain, 0, 0);
    x.Move(bobMain, 700, 450);
    std::this_thread::sleep_for(500ms);
    // alice's rows: the peer (it answered her announcement), then bob.
    int listTop = -1;
    const unsigned long toPeer = OpenChat(x, aliceMain, alice.Pid(), 0, "probe", listTop);
    if (toPeer != 0) x.Move(toPeer, 230, 420);
    const unsigned long toBob = OpenChat(x, aliceMain, alice.Pid(), 1, "bob", listTop);
    if (toPeer == 0 || toBob == 0) {
        std::printf("could not open alice's chat windows\n");
        return;
    }
    x.Move(toBob, 230, 0);

    auto focusInput = [&](unsigned long chat) {
        x.Activate(chat);
        x.Click(chat, 20, x.Geometry(chat).height - 20);
    };

    // (a) Enter to the message at the peer: GUI event handling, the engine's send, the
    // network path and the peer's engine.
    std::vector<double> toPeerMs;
    focusInput(toPeer);
    for (int i = 0; i <= count; ++i) {
        const std::string text = "p" + std::to_string(i);
        x.Type(text);
        const size_t from = peer.LineCount();
        const long long pressed = probe.PressReturn();
        const auto line = peer.WaitLine("[0-9]+ MESSAGE " + aliceIp + " " + text, 5s, from);
        if (line && i > 0) {
            toPeerMs.push_back((std::stoll(*line) - pressed) / 1e6);
        }
    }

    // (b) Enter to the first changed pixel of bob's chat window: the whole path on to bob's
    // window drawing the line. The first message opens that window and is not counted.
    focusInput(toBob);
    x.Type("b0");
    probe.PressReturn();
    const unsigned long bobChat = x.WaitFor("Chat - alice", bob.Pid(), 5s);
    std::vector<double> toWindowMs;
    if (bobChat != 0) {
        x.Move(bobChat, 700, 0);
        std::this_thread::sleep_for(500ms);
        focusInput(toBob);
        const XSession::Rect area = x.Geometry(bobChat);
        const int width = std::min(area.width, 160);
        for (int i = 1; i <= count; ++i) {
            x.Type("b" + std::to_string(i));
            std::this_thread::sleep_for(200ms);
            const std::vector<uint32_t> before = probe.Pixels(bobChat, width, area.height);
            const long long pressed = probe.PressReturn();
            long long changed = 0;
            while (NowNs() - pressed < 5000000000LL) {
                if (probe.Pixels(bobChat, width, area.height) != before) {
                    changed = NowNs();
                    break;
                }
            }
            if (changed != 0) {
                toWindowMs.push_back((changed - pressed) / 1e6);
            }
        }
    }
    std::printf("\n== Latency: Return key in alice's chat window (XTEST) to ...\n");
    PrintSeries("... the MESSAGE at the peer tool", toPeerMs, "ms");
    PrintSeries("... the first changed pixel of bob's window", toWindowMs, "ms");
    std::printf("(target < 5 ms)\n");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || geteuid() != 0) {
        std::fprintf(stderr,
                     "usage (as root, with DISPLAY set): %s startup [RUNS] | latency [COUNT]\n",
                     argv[0]);
        return 2;
    }
    const Setup setup{DRAVIK_PROGRAM, MINIMAL_WX_PROGRAM, ZOLT_PEER_PROGRAM};
    const std::string phase = argv[1];
    const int n = argc > 2 ? std::atoi(argv[2]) : (phase == "startup" ? 10 : 20);
    try {
        if (phase == "startup") {
            StartupPhase(setup, n);
        } else if (phase == "latency") {
            LatencyPhase(setup, n);
        } else {
            std::fprintf(stderr, "unknown phase %s\n", phase.c_str());
            return 2;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "gui_bench: %s\n", e.what());
        return 1;
    }
    return 0;
}
