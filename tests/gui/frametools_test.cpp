// The main window's tool commands: the protocol monitor opens with the window when the
// settings ask for it, follows the window's datagram events while it is open and closes
// with the window; the About and settings commands open their dialogs.
#include "aboutboxexpect.h"

#include <gtest/gtest.h>
#include <wx/textctrl.h>
#include <wx/xrc/xmlres.h>

#include <vector>

#include "aboutbox.h"
#include "app.h"
#include "frame.h"
#include "guitest.h"
#include "protomonitor.h"
#include "settingswindow.h"

namespace {

using namespace std::chrono_literals;
using vemba::ProtoMonitor;

const zolt::HostId kAlice = 0x0A630002;  // 10.99.0.2

// A broadcast STATUS "away, lunch" and a unicast MESSAGE "hi", whole datagrams.
const std::vector<unsigned char> kStatus = {'Z',  'O',  'L', 'T', 0x80, 0x03, 0x0E,
                                            0x00, 0x02, 'l', 'u', 'n',  'c',  'h'};
const std::vector<unsigned char> kMessage = {'Z', 'O', 'L', 'T', 0x00, 0x04, 0x0A, 0x00, 'h', 'i'};

class FrameToolsTest : public testing::Test {
protected:
    void TearDown() override {
        if (m_frame) guitest::DestroyNow(m_frame);
        EXPECT_TRUE(guitest::WaitFor("the protocol monitor to be gone",
                                     [] { return ProtoMonitor::ms_window == nullptr; }));
        for (const char* key : {"/ProtoMonitor/OnStartup", "/Global/Port", "/Global/Nick",
                                "/Status/Type", "/Status/Description"}) {
            config().DeleteEntry(key);
        }
    }

    static wxConfigBase& config() { return *wxGetApp().m_config; }
    static vemba::ZoltClient& client() { return wxGetApp().m_client; }

    void openFrame() {
        m_frame = new vemba::Frame(nullptr, guitest::AppServices());
        m_frame->Show(true);
    }

    void command(int id) { m_frame->ProcessCommand(id); }

    static wxString monitorLog() {
        auto* log =
            wxDynamicCast(ProtoMonitor::ms_window->FindWindow(XRCID("txtMonitor")), wxTextCtrl);
        return log ? log->GetValue() : wxString();
    }

    // Runs the events the bridge queued to the frame.
    static void deliver() { guitest::Flush(30ms); }

    vemba::Frame* m_frame = nullptr;
};

TEST_F(FrameToolsTest, MonitorOpensWithTheWindowOnlyWhenConfiguredAndClosesWithIt) {
    for (bool onStartup : {false, true}) {
        SCOPED_TRACE(onStartup ? "option set" : "option clear");
        config().Write("/ProtoMonitor/OnStartup", onStartup);
        openFrame();
        ASSERT_EQ(ProtoMonitor::ms_window != nullptr, onStartup);
        if (onStartup) {
            EXPECT_TRUE(ProtoMonitor::ms_window->IsShown());
        }

        guitest::DestroyNow(m_frame);
        m_frame = nullptr;
        EXPECT_TRUE(guitest::WaitFor("the protocol monitor to be gone",
                                     [] { return ProtoMonitor::ms_window == nullptr; }));
    }
}

TEST_F(FrameToolsTest, MonitorShowsOnlyTrafficWhileItIsOpen) {
    openFrame();
    client().HandleRecvData(kAlice, kMessage.data(), kMessage.size());
    deliver();

    command(XRCID("mitProtoMonitor"));
    ASSERT_NE(ProtoMonitor::ms_window, nullptr);
    ProtoMonitor* monitor = ProtoMonitor::ms_window;
    EXPECT_TRUE(monitorLog().empty()) << "traffic from before the monitor opened was shown";

    client().HandleSendData(0, kStatus.data(), kStatus.size());
    client().HandleRecvData(kAlice, kMessage.data(), kMessage.size());
    deliver();
    const wxString log = monitorLog();
    const int sent = log.Find(" Outgoing data to 255.255.255.255 (packet STATUS):\n");
    const int received = log.Find(" Incoming data from 10.99.0.2 (packet MESSAGE):\n");
    EXPECT_NE(sent, wxNOT_FOUND) << log;
    EXPECT_GT(received, sent) << log;

    // The command again only brings the same monitor forward, its log kept.
    command(XRCID("mitProtoMonitor"));
    EXPECT_EQ(ProtoMonitor::ms_window, monitor);
    EXPECT_EQ(monitorLog(), log);

    // Closed, it is gone with its log; traffic meanwhile is not kept for the next one.
    monitor->Close();
    ASSERT_TRUE(guitest::WaitFor("the protocol monitor to be gone",
                                 [] { return ProtoMonitor::ms_window == nullptr; }));
    client().HandleRecvData(kAlice, kMessage.data(), kMessage.size());
    deliver();
    command(XRCID("mitProtoMonitor"));
    ASSERT_NE(ProtoMonitor::ms_window, nullptr);
    EXPECT_TRUE(monitorLog().empty());
}

TEST_F(FrameToolsTest, AboutCommandShowsTheAboutBox) {
    openFrame();
    std::vector<ShownAbout> shown;
    wxTEST_DIALOG(command(wxID_ABOUT), ExpectAboutBox(shown));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].title, "About dravik");
    EXPECT_TRUE(shown[0].Shows(vemba::AboutText()));
}

TEST_F(FrameToolsTest, SettingsCommandStoresOnlyWhenConfirmed) {
    openFrame();
    config().Write("/Global/Port", 4000L);
    config().Write("/Global/Nick", "bob");

    wxTEST_DIALOG(command(XRCID("mitSettings")),
                  wxExpectDismissableModal<vemba::SettingsWindow>(wxID_CANCEL));
    EXPECT_FALSE(config().HasEntry("/Status/Type"));

    // Confirmed unchanged, the dialog writes back what it was filled with.
    wxTEST_DIALOG(command(XRCID("mitSettings")),
                  wxExpectDismissableModal<vemba::SettingsWindow>(wxID_OK));
    EXPECT_EQ(config().ReadLong("/Global/Port", 0), 4000);
    EXPECT_EQ(config().Read("/Global/Nick", ""), "bob");
    EXPECT_EQ(config().ReadLong("/Status/Type", -1), 1);
    EXPECT_TRUE(config().HasEntry("/Status/Description"));
    EXPECT_EQ(config().ReadLong("/ProtoMonitor/OnStartup", -1), 0);
}

}  // namespace
