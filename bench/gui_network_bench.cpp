// The cost of the network diagnostics window while 1,000 peers are listed. Prints figures,
// asserts nothing. Needs root (private network namespaces) and an X display:
//   scripts/with-display.sh build/bench/gui_network_bench
// The program's engine runs in one namespace and lists a crowd of 1,000 simulated peers,
// which runs in a child process in another namespace and reaches the engine through one
// gateway address (one neighbour entry for the whole crowd). The GUI process's CPU over
// an idle spell is measured with the window closed and then open (refreshing every
// NetworkWindow::RefreshMs), and how long one snapshot of 1,000 peers takes the engine.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <wx/evtloop.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "app.h"
#include "benchtoolkit.h"
#include "crowd.h"
#include "crowdrange.h"
#include "guiloopfigures.h"
#include "networkwindow.h"
#include "scaledclock.h"
#include "testnetwork.h"

wxIMPLEMENT_APP_NO_MAIN(vemba::App);

namespace {

using guibench::Clock;
using guibench::CpuSeconds;
using guibench::Seconds;

const int kMembers = 1000;
const unsigned short kPort = 18989;
const std::chrono::seconds kSpell(20);

// Runs the event loop for span; returns the process's CPU use meanwhile, in % of one core.
double CpuPercentOver(std::chrono::seconds span) {
    wxEventLoopBase* loop = wxEventLoopBase::GetActive();
    const double cpuBefore = CpuSeconds();
    const auto start = Clock::now();
    while (Clock::now() - start < span) {
        loop->DispatchTimeout(100);
        while (loop->Pending()) loop->Dispatch();
        loop->ProcessIdle();
    }
    return 100.0 * (CpuSeconds() - cpuBefore) / Seconds(Clock::now() - start);
}

// The crowd in a child process of its own, so that its work is not the GUI's. Killed
// with the object.
class CrowdProcess {
public:
    CrowdProcess(const std::string& ns, zolt::HostId broadcast) {
        m_pid = fork();
        if (m_pid < 0) throw std::runtime_error("cannot fork the crowd");
        if (m_pid == 0) {
            try {
                ScaledClock clock(1);
                Crowd crowd(Crowd::Settings{ns, CrowdAddresses(kMembers), broadcast, kPort,
                                            std::chrono::microseconds(0), 1},
                            clock);
                for (;;) pause();
            } catch (const std::exception& e) {
                std::fprintf(stderr, "crowd: %s\n", e.what());
                _exit(1);
            }
        }
    }
    ~CrowdProcess() {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }
    CrowdProcess(const CrowdProcess&) = delete;
    CrowdProcess& operator=(const CrowdProcess&) = delete;

private:
    pid_t m_pid;
};

size_t ListedPeers(vemba::ZoltClient& client) {
    return client.GetDiagnostics(std::chrono::seconds(1)).Peers.size();
}

void Measure(const TestNetwork& net) {
    vemba::ZoltClient& client = wxGetApp().m_client;
    EnterNamespace(net.Namespace(1));
    client.SetName("bench");
    client.SetPort(kPort);
    client.Connect();
    const auto joined = Clock::now();
    while (ListedPeers(client) < kMembers && Clock::now() - joined < std::chrono::seconds(30)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    const size_t listed = ListedPeers(client);
    std::printf("peers listed: %zu of %d after %.1f s\n", listed, kMembers,
                Seconds(Clock::now() - joined));

    const int snapshots = 200;
    const auto snapStart = Clock::now();
    for (int i = 0; i < snapshots; ++i) client.GetDiagnostics(std::chrono::seconds(1));
    std::printf("one snapshot of %zu peers, asked from another thread: %.3f ms\n", listed,
                1000 * Seconds(Clock::now() - snapStart) / snapshots);

    const double closed = CpuPercentOver(kSpell);
    vemba::NetworkWindow::Open(nullptr, wxGetApp().m_engine);
    CpuPercentOver(std::chrono::seconds(2));  // first layout and drawing
    const double open = CpuPercentOver(kSpell);
    const size_t rows = vemba::NetworkWindow::ms_window->PeerList().GetRows().size();
    vemba::NetworkWindow::ms_window->Destroy();
    const double closedAgain = CpuPercentOver(kSpell);
    std::printf("GUI process CPU over %lld s at idle, %% of one core (engine thread included):\n",
                static_cast<long long>(kSpell.count()));
    std::printf("  window closed          %.2f %%\n", closed);
    std::printf("  window open, %zu rows  %.2f %%\n", rows, open);
    std::printf("  window closed again    %.2f %%\n", closedAgain);
    std::printf("  cost of the open window: %.2f %% of one core\n",
                open - (closed + closedAgain) / 2);
    client.Shutdown();
}

}  // namespace

int main(int argc, char** argv) {
    if (!TestNetwork::Allowed()) {
        std::printf("gui_network_bench: skipped: needs root (private network namespaces)\n");
        return 0;
    }
    std::unique_ptr<TestNetwork> net;
    std::unique_ptr<CrowdProcess> crowd;
    try {
        net = std::make_unique<TestNetwork>("zb", 2);
        RouteCrowd(net->Namespace(2), net->Address(2), net->Namespace(1));
        // Before any thread exists: the child is a copy of this one thread.
        crowd = std::make_unique<CrowdProcess>(net->Namespace(2), net->Address(1) | 0xffu);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "gui_network_bench: set-up failed: %s\n", e.what());
        return 1;
    }
    guibench::BenchToolkit toolkit(argc, argv, DRAVIK_RESOURCES_XRS);
    if (!toolkit.Ready()) return 1;
    try {
        Measure(*net);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "gui_network_bench: %s\n", e.what());
    }
    return 0;
}
