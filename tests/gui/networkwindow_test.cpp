// The network diagnostics window, opened from the main window's Tools menu while the
// program's engine runs in a network namespace of its own (loopback only, so nothing
// leaves the machine): it lists the peer that announced itself there, and its Check names
// the port another program holds and the missing broadcast interface.
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/xrc/xmlres.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "app.h"
#include "apptestutil.h"
#include "frame.h"
#include "guitest.h"
#include "networkwindow.h"
#include "zolt/datagram.h"
#include "zolt/socket.h"

namespace {

using namespace std::chrono_literals;
using vemba::NetworkWindow;

const unsigned short kPort = 8989;
const unsigned short kBobPort = 8990;
const zolt::HostId kLoopback = 0x7F000001;

bool RowsContain(const vemba::TextRowsList& list, const wxString& text) {
    for (const auto& row : list.GetRows()) {
        for (const wxString& cell : row) {
            if (cell == text) return true;
        }
    }
    return false;
}

class NetworkWindowTest : public testing::Test {
protected:
    // The program's engine is shared by all tests: it is left as it was found.
    NetworkWindowTest()
        : m_name(client().GetName()), m_port(client().GetPort()), m_status(client().GetStatus()) {}

    void TearDown() override {
        if (m_frame) guitest::DestroyNow(m_frame);
        EXPECT_TRUE(guitest::WaitFor("the network window to be gone",
                                     [] { return NetworkWindow::ms_window == nullptr; }));
        client().Shutdown();
        client().SetName(m_name);
        client().SetPort(m_port);
        client().SetStatus(m_status);
    }

    static wxConfigBase& config() { return *wxGetApp().m_config; }
    static vemba::ZoltClient& client() { return wxGetApp().m_client; }

    void openFrame() {
        m_frame = new vemba::Frame(nullptr, guitest::AppServices());
        m_frame->Show(true);
    }

    static void pressCheck() {
        wxCommandEvent press(wxEVT_BUTTON, XRCID("btnCheck"));
        press.SetEventObject(NetworkWindow::ms_window->FindWindow(XRCID("btnCheck")));
        NetworkWindow::ms_window->ProcessWindowEvent(press);
    }

    static testing::AssertionResult waitFindings(const std::string& what, const wxString& text) {
        return guitest::WaitFor(what, [&] {
            return NetworkWindow::ms_window != nullptr &&
                   NetworkWindow::ms_window->FindingsText().Contains(text);
        });
    }

    vemba::Frame* m_frame = nullptr;
    std::string m_name;
    unsigned short m_port;
    zolt::Status m_status;
};

TEST_F(NetworkWindowTest, ShowsThePeerAndFindsWhatIsWrong) {
    if (!apptest::CanIsolateNetwork()) GTEST_SKIP() << "needs root for a network namespace";
    apptest::IsolatedNetwork isolated;
    ASSERT_TRUE(isolated.ok());
    ASSERT_EQ(std::system("ip link set lo up"), 0);
    apptest::LogCapture log;

    // Another program holds the port: the engine cannot open it.
    auto holder = std::make_unique<SockUDP>(kPort);
    client().SetName("alice");
    client().SetPort(kPort);
    client().Connect();
    ASSERT_TRUE(guitest::WaitFor("the failed connect to be over",
                                 [] { return apptest::WorkerThreads() == 0; }));

    openFrame();
    m_frame->ProcessCommand(XRCID("mitNetworkDiagnostics"));
    ASSERT_NE(NetworkWindow::ms_window, nullptr);
    NetworkWindow* window = NetworkWindow::ms_window;
    EXPECT_TRUE(window->IsShown());
    pressCheck();
    EXPECT_TRUE(waitFindings("the port to be named taken", "UDP port 8989 is taken"));

    // Freed, the engine runs; bob announces himself from the same host.
    holder.reset();
    client().Connect();
    ASSERT_TRUE(guitest::WaitFor("the engine to run", [] { return client().IsConnected(); }));
    SockUDP bob(kBobPort);
    std::string payload(288, '\0');
    payload.replace(0, 3, "bob");
    const auto init =
        zolt::FrameRaw(zolt::PACKET_INIT, reinterpret_cast<const unsigned char*>(payload.data()),
                       payload.size(), 0);
    bob.SendTo(init->Raw(), init->Size(), SockAddr(kLoopback, kPort));

    EXPECT_TRUE(guitest::WaitFor("bob's row in the peer list", [&] {
        return RowsContain(window->PeerList(), "bob") &&
               RowsContain(window->PeerList(), "127.0.0.1");
    }));
    EXPECT_TRUE(RowsContain(window->ProgramList(), "alice"));
    EXPECT_TRUE(RowsContain(window->ProgramList(), "none can broadcast"));
    EXPECT_TRUE(window->UnlistedList().GetRows().empty());
    EXPECT_EQ(window->PeerList().GetItemCount(), 1);

    pressCheck();
    EXPECT_TRUE(waitFindings("the missing broadcast interface to be named",
                             "No network interface can broadcast"));
    EXPECT_FALSE(window->FindingsText().Contains("taken")) << "an old finding stayed";

    // The command again brings the same window forward; closed, it is gone.
    m_frame->ProcessCommand(XRCID("mitNetworkDiagnostics"));
    EXPECT_EQ(NetworkWindow::ms_window, window);
    window->Close();
    EXPECT_TRUE(guitest::WaitFor("the network window to be gone",
                                 [] { return NetworkWindow::ms_window == nullptr; }));
    client().Shutdown();
}

}  // namespace
