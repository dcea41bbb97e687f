// The protocol monitor under load. Prints figures, asserts nothing. Needs an X display
// (scripts/with-display.sh build/bench/gui_monitor_bench).
//   1. AppendData cost per datagram for a 14-byte STATUS and a 300-byte INIT handed over
//      at once, the time until the log stops changing, and how many datagrams it drew.
//   2. 10,000 datagram events queued within one second from another thread to a handler
//      that forwards them to the monitor, with the monitor open and closed: time until
//      the queue is drained, the longest stall of a 10 ms GUI timer, resident memory.
//   3. (run first) 1,500 datagrams a second for 10 s, the monitor open: the same figures,
//      the time until the GUI is idle once the traffic stops, then closing the monitor.
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/xrc/xmlres.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "app.h"
#include "benchtoolkit.h"
#include "guiloopfigures.h"
#include "protomonitor.h"
#include "stallmeter.h"
#include "zoltevent.h"

wxIMPLEMENT_APP_NO_MAIN(vemba::App);

namespace {

using guibench::Clock;
using guibench::CpuSeconds;
using guibench::RunUntilCpuIdle;
using guibench::Seconds;
using guibench::StallMeter;
using guibench::VmRssKiB;
using vemba::ProtoMonitor;

const int FloodEvents = 10000;
const int SteadyPerSecond = 1500;
const int SteadySeconds = 10;
const zolt::HostId Peer = 0x0A630002;

std::vector<unsigned char> Datagram(unsigned char type, size_t size) {
    std::vector<unsigned char> data(size);
    const unsigned char header[] = {'Z',
                                    'O',
                                    'L',
                                    'T',
                                    1,
                                    type,
                                    static_cast<unsigned char>((size - 8) & 0xFF),
                                    static_cast<unsigned char>((size - 8) >> 8)};
    std::copy(header, header + 8, data.begin());
    for (size_t i = 8; i < size; ++i) data[i] = static_cast<unsigned char>(0x20 + i % 95);
    return data;
}

// Runs the event loop until pred() holds (or limit passes); returns the time taken.
template <typename Pred>
Clock::duration RunUntil(Pred pred, std::chrono::seconds limit = std::chrono::seconds(120)) {
    wxEventLoopBase* loop = wxEventLoopBase::GetActive();
    const auto start = Clock::now();
    while (!pred() && Clock::now() - start < limit) {
        loop->DispatchTimeout(1);
        loop->Yield(true);
        loop->ProcessIdle();
    }
    return Clock::now() - start;
}

// Runs the event loop until nothing is pending and idle processing asks for no more.
Clock::duration RunUntilIdle() {
    wxEventLoopBase* loop = wxEventLoopBase::GetActive();
    const auto start = Clock::now();
    int quiet = 0;
    while (quiet < 3 && Clock::now() - start < std::chrono::seconds(120)) {
        const bool busy = loop->Pending() || wxTheApp->HasPendingEvents();
        if (busy) loop->Dispatch();
        const bool moreIdle = loop->ProcessIdle();
        quiet = busy || moreIdle ? 0 : quiet + 1;
        if (!busy && !moreIdle) loop->DispatchTimeout(5);
    }
    return Clock::now() - start;
}

wxTextCtrl* Log() {
    if (ProtoMonitor::ms_window == nullptr) return nullptr;
    return wxDynamicCast(ProtoMonitor::ms_window->FindWindow(XRCID("txtMonitor")), wxTextCtrl);
}

// The log's lines, the datagrams in it, and those it says it did not show.
struct Drawn {
    long lines = 0;
    long shown = 0;
    long skipped = 0;
};

Drawn CountDrawn() {
    Drawn drawn;
    wxTextCtrl* log = Log();
    if (!log) return drawn;
    const wxString text = log->GetValue();
    drawn.lines = static_cast<long>(text.Freq('\n'));
    const wxString skippedTail = " not shown (too fast to display)";
    const wxString ellipsis = wxString::FromUTF8("\xE2\x80\xA6 ");
    for (size_t at = text.find(" data "); at != wxString::npos; at = text.find(" data ", at + 1)) {
        ++drawn.shown;
    }
    for (size_t at = text.find(ellipsis); at != wxString::npos; at = text.find(ellipsis, at + 1)) {
        unsigned long count = 0;
        if (text.Mid(at + ellipsis.length()).BeforeFirst(' ').ToULong(&count)) {
            drawn.skipped += static_cast<long>(count);
        }
    }
    return drawn;
}

void AppendCost(const char* name, const std::vector<unsigned char>& data, int count) {
    ProtoMonitor::Open(nullptr, wxGetApp().m_engine);
    RunUntilIdle();
    const long rssBefore = VmRssKiB();
    const auto start = Clock::now();
    for (int i = 0; i < count; ++i) {
        ProtoMonitor::AppendIfOpen(data.data(), static_cast<unsigned int>(data.size()),
                                   i % 2 ? ProtoMonitor::Incoming : ProtoMonitor::Outgoing, Peer);
    }
    const double appendTime = Seconds(Clock::now() - start);
    const double drawTime = Seconds(RunUntilCpuIdle());
    const long rssAfter = VmRssKiB();
    const Drawn drawn = CountDrawn();
    std::printf(
        "%-22s %6d at once: AppendData %6.2f us each; GUI idle after %6.3f s; %5ld drawn, "
        "%6ld not shown; VmRSS +%ld KiB\n",
        name, count, appendTime / count * 1e6, drawTime, drawn.shown, drawn.skipped,
        rssAfter - rssBefore);
    ProtoMonitor::DestroyIfOpen();
    RunUntil([] { return ProtoMonitor::ms_window == nullptr; });
    RunUntilIdle();
}

// Stands in for the main window: forwards received-data events to the monitor.
class Forwarder : public wxEvtHandler {
public:
    std::atomic<int> handled{0};

    Forwarder() { Bind(vemba::EVT_ZOLT_DATA_RECV, &Forwarder::OnData, this); }

private:
    void OnData(vemba::ZoltEvent& event) {
        ProtoMonitor::AppendIfOpen(event.GetData(), static_cast<unsigned int>(event.GetDataSize()),
                                   ProtoMonitor::Incoming, event.GetHost());
        ++handled;
    }
};

struct FloodFigures {
    double drained = 0;  // s from the first event queued until the last was handled
    double idle = 0;     // s from then until the GUI was idle
    double stallMs = 0;
    long rssBefore = 0;
    long rssAfter = 0;
    Drawn drawn;
};

// Queues count datagram events from another thread, perTick of them every 10 ms,
// alternately the 14-byte STATUS and the 300-byte INIT.
FloodFigures Flood(int count, int perTick) {
    RunUntilIdle();
    FloodFigures figures;
    figures.rssBefore = VmRssKiB();
    Forwarder forwarder;
    const std::vector<unsigned char> status = Datagram(3, 14);
    const std::vector<unsigned char> init = Datagram(0, 300);
    StallMeter stalls;
    const auto start = Clock::now();
    std::thread sender([&] {
        for (int i = 0; i < count; ++i) {
            auto* event = new vemba::ZoltEvent(vemba::EVT_ZOLT_DATA_RECV);
            const std::vector<unsigned char>& data = i % 2 ? init : status;
            event->SetHost(Peer);
            event->SetData(data.data(), data.size());
            forwarder.QueueEvent(event);
            if (i % perTick == perTick - 1) {
                std::this_thread::sleep_until(start +
                                              std::chrono::milliseconds(10 * (i / perTick + 1)));
            }
        }
    });
    figures.drained = Seconds(RunUntil([&] { return forwarder.handled.load() == count; }));
    sender.join();
    figures.idle = Seconds(RunUntilCpuIdle());
    figures.stallMs = stalls.LongestMs();
    stalls.Stop();
    figures.rssAfter = VmRssKiB();
    figures.drawn = CountDrawn();
    return figures;
}

void BurstFlood(bool monitorOpen) {
    if (monitorOpen) ProtoMonitor::Open(nullptr, wxGetApp().m_engine);
    const FloodFigures f = Flood(FloodEvents, FloodEvents / 100);
    std::printf(
        "flood, monitor %-6s %d events in 1 s: drained after %.3f s, GUI idle %.3f s "
        "later; longest 10 ms timer gap %.0f ms; %ld drawn, %ld not shown; VmRSS %ld -> %ld "
        "KiB\n",
        monitorOpen ? "open" : "closed", FloodEvents, f.drained, f.idle, f.stallMs, f.drawn.shown,
        f.drawn.skipped, f.rssBefore, f.rssAfter);
    if (monitorOpen) {
        ProtoMonitor::DestroyIfOpen();
        RunUntil([] { return ProtoMonitor::ms_window == nullptr; });
        RunUntilIdle();
        std::printf("  after closing the monitor: VmRSS %ld KiB\n", VmRssKiB());
    }
}

// Steady heavy traffic with the monitor open, then the monitor closed.
void SteadyFlood() {
    ProtoMonitor* monitor = ProtoMonitor::Open(nullptr, wxGetApp().m_engine);
    const int count = SteadyPerSecond * SteadySeconds;
    const FloodFigures f = Flood(count, SteadyPerSecond / 100);
    std::printf(
        "%d datagrams a second for %d s, monitor open: handled after %.2f s, GUI idle %.3f s "
        "after the traffic stopped; longest 10 ms timer gap %.0f ms; VmRSS %ld -> %ld KiB; "
        "the log at the end: %ld lines, %ld datagrams, %ld noted as not shown\n",
        SteadyPerSecond, SteadySeconds, f.drained, f.idle, f.stallMs, f.rssBefore, f.rssAfter,
        f.drawn.lines, f.drawn.shown, f.drawn.skipped);
    const auto closing = Clock::now();
    ProtoMonitor::DestroyIfOpen();
    const double gone =
        Seconds(RunUntil([&] { return wxTopLevelWindows.Find(monitor) == nullptr; }));
    const double idle = Seconds(RunUntilIdle());
    std::printf(
        "  closing the monitor: window gone after %.1f ms, GUI idle %.1f ms later (%.1f ms in "
        "all)\n",
        gone * 1e3, idle * 1e3, Seconds(Clock::now() - closing) * 1e3);
}

}  // namespace

int main(int argc, char** argv) {
    guibench::BenchToolkit toolkit(argc, argv, DRAVIK_RESOURCES_XRS);
    if (!toolkit.Ready()) return 1;
    std::printf("VmRSS at start: %ld KiB\n", VmRssKiB());
    // First, so that its memory figures are not those the other runs left behind.
    SteadyFlood();
    AppendCost("STATUS (14 bytes)", Datagram(3, 14), 2000);
    AppendCost("INIT (300 bytes)", Datagram(0, 300), 2000);
    AppendCost("INIT (300 bytes)", Datagram(0, 300), 10000);
    BurstFlood(false);
    BurstFlood(true);
    BurstFlood(false);
    return 0;
}
