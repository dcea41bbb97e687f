// The protocol monitor under load. Prints figures, asserts nothing. Needs an X display
// (scripts/with-display.sh build/bench/gui_monitor_bench).
//   1. AppendData cost per datagram for a 14-byte STATUS and a 300-byte INIT, and the time
//      the text control then needs to lay the log out (until the GUI is idle again).
//   2. 10,000 datagram events queued within one second from another thread to a handler
//      that forwards them to the monitor, with the monitor open and closed: time until
//      the queue is drained, the longest stall of a 10 ms GUI timer, resident memory.
#include <wx/app.h>
#include <wx/apptrait.h>
#include <wx/evtloop.h>
#include <wx/fs_arc.h>
#include <wx/timer.h>
#include <wx/xrc/xmlres.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app.h"
#include "protomonitor.h"
#include "zoltevent.h"

wxIMPLEMENT_APP_NO_MAIN(vemba::App);

namespace {

using Clock = std::chrono::steady_clock;
using vemba::ProtoMonitor;

const int FloodEvents = 10000;
const zolt::HostId Peer = 0x0A630002;

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

long VmRssKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    }
    return -1;
}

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

void AppendCost(const char* name, const std::vector<unsigned char>& data, int count) {
    ProtoMonitor::Open(nullptr);
    RunUntilIdle();
    const long rssBefore = VmRssKiB();
    const auto start = Clock::now();
    for (int i = 0; i < count; ++i) {
        ProtoMonitor::AppendIfOpen(data.data(), static_cast<unsigned int>(data.size()),
                                   i % 2 ? ProtoMonitor::Incoming : ProtoMonitor::Outgoing, Peer);
    }
    const double appendTime = Seconds(Clock::now() - start);
    const double layoutTime = Seconds(RunUntilIdle());
    const long rssAfter = VmRssKiB();
    std::printf(
        "%-22s %6d datagrams: AppendData %7.1f us each, then layout %6.3f s; "
        "VmRSS +%ld KiB (%.2f KiB per datagram)\n",
        name, count, appendTime / count * 1e6, layoutTime, rssAfter - rssBefore,
        static_cast<double>(rssAfter - rssBefore) / count);
    ProtoMonitor::DestroyIfOpen();
    RunUntil([] { return ProtoMonitor::ms_window == nullptr; });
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

// Measures the longest gap between ticks of a 10 ms timer: how long the GUI was stuck.
class StallMeter : public wxTimer {
public:
    StallMeter() : m_last(Clock::now()) { Start(10); }
    void Notify() override {
        const auto now = Clock::now();
        m_longest = std::max(m_longest, now - m_last);
        m_last = now;
    }
    double LongestMs() const { return Seconds(m_longest) * 1e3; }

private:
    Clock::time_point m_last;
    Clock::duration m_longest{};
};

void Flood(bool monitorOpen) {
    if (monitorOpen) ProtoMonitor::Open(nullptr);
    RunUntilIdle();
    const long rssBefore = VmRssKiB();

    Forwarder forwarder;
    const std::vector<unsigned char> status = Datagram(3, 14);
    const std::vector<unsigned char> init = Datagram(0, 300);
    StallMeter stalls;
    const auto start = Clock::now();
    // 10,000 events within one second: 100 every 10 ms, alternately STATUS and INIT.
    std::thread sender([&] {
        for (int i = 0; i < FloodEvents; ++i) {
            auto* event = new vemba::ZoltEvent(vemba::EVT_ZOLT_DATA_RECV);
            const std::vector<unsigned char>& data = i % 2 ? init : status;
            event->SetHost(Peer);
            event->SetData(data.data(), data.size());
            forwarder.QueueEvent(event);
            if (i % 100 == 99) {
                std::this_thread::sleep_until(start +
                                              std::chrono::milliseconds(10 * (i / 100 + 1)));
            }
        }
    });
    const double drained =
        Seconds(RunUntil([&] { return forwarder.handled.load() == FloodEvents; }));
    sender.join();
    const double idle = Seconds(RunUntilIdle());
    const long rssAfter = VmRssKiB();
    std::printf(
        "flood, monitor %-6s %d events in 1 s: drained after %.3f s, GUI idle %.3f s "
        "later; longest 10 ms timer gap %.0f ms; VmRSS %ld -> %ld KiB\n",
        monitorOpen ? "open" : "closed", FloodEvents, drained, idle, stalls.LongestMs(), rssBefore,
        rssAfter);
    stalls.Stop();
    if (monitorOpen) {
        ProtoMonitor::DestroyIfOpen();
        RunUntil([] { return ProtoMonitor::ms_window == nullptr; });
        RunUntilIdle();
        std::printf("  after closing the monitor: VmRSS %ld KiB\n", VmRssKiB());
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (!wxEntryStart(argc, argv)) {
        std::fprintf(stderr, "cannot initialise wxWidgets (is DISPLAY set?)\n");
        return 1;
    }
    std::setlocale(LC_ALL, "C.UTF-8");
    {
        std::unique_ptr<wxEventLoopBase> loop(wxTheApp->GetTraits()->CreateEventLoop());
        wxEventLoopBase::SetActive(loop.get());
        wxFileSystem::AddHandler(new wxArchiveFSHandler);
        wxXmlResource::Get()->InitAllHandlers();
        if (!wxXmlResource::Get()->Load(DRAVIK_RESOURCES_XRS)) {
            std::fprintf(stderr, "cannot load %s\n", DRAVIK_RESOURCES_XRS);
            return 1;
        }

        std::printf("VmRSS at start: %ld KiB\n", VmRssKiB());
        AppendCost("STATUS (14 bytes)", Datagram(3, 14), 2000);
        AppendCost("INIT (300 bytes)", Datagram(0, 300), 2000);
        AppendCost("INIT (300 bytes)", Datagram(0, 300), 10000);
        Flood(false);
        Flood(true);
        Flood(false);
        wxEventLoopBase::SetActive(nullptr);
    }
    wxEntryCleanup();
    return 0;
}
