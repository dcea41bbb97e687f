// A second start of the program by the same user: it is refused, and the running program's
// main window comes to the front instead, wherever it was. Also: the windows of a start
// leave no toolkit complaints on stderr.

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "dravikprocess.h"
#include "literal.h"
#include "networkondisplay.h"
#include "peerprocess.h"
#include "tempdir.h"
#include "testnetwork.h"
#include "waitfor.h"
#include "xsession.h"
#include "zolt/defs.h"

namespace {

using namespace std::chrono_literals;

// Programs in namespaces of one private network (they open their protocol sockets at once),
// on the test display.
class SecondStart : public NetworkOnDisplay {
protected:
    SecondStart() : NetworkOnDisplay(3) {}

    std::string NewHome(const std::string& nick,
                        DravikProcess::Monitor monitor = DravikProcess::Monitor::Closed) {
        m_homes.push_back(std::make_unique<TempDir>(nick));
        DravikProcess::WriteConfig(m_homes.back()->Path(), nick, 8989, monitor);
        return m_homes.back()->Path();
    }

    std::unique_ptr<DravikProcess> Start(int ns, const std::string& home) {
        return std::make_unique<DravikProcess>(DRAVIK_PROGRAM, m_net->Namespace(ns), home);
    }

    // The program's main window: titled "dravik", or "<nick> — dravik" once it shows the nick.
    std::vector<unsigned long> MainWindows(const std::string& nick, pid_t pid) {
        std::vector<unsigned long> windows = m_x->Find("dravik", pid);
        const std::vector<unsigned long> named = m_x->Find(nick + " \u2014 dravik", pid);
        windows.insert(windows.end(), named.begin(), named.end());
        return windows;
    }

    unsigned long MainWindow(const std::string& nick, DravikProcess& program) {
        std::vector<unsigned long> windows;
        EXPECT_TRUE(WaitFor(
            nick + "'s main window",
            [&] { return !(windows = MainWindows(nick, program.Pid())).empty(); }, 15s))
            << program.Output();
        return windows.empty() ? 0 : windows.front();
    }

    bool Viewable(unsigned long window, const std::string& nick, pid_t pid) {
        const std::vector<unsigned long> windows = MainWindows(nick, pid);
        return std::find(windows.begin(), windows.end(), window) != windows.end();
    }

    std::vector<std::unique_ptr<TempDir>> m_homes;
};

// Where the running program listens for a second start: beside its lock in the home
// directory, named after the program and the user.
std::string RaiseSocket(const std::string& home) {
    const passwd* user = getpwuid(geteuid());
    return home + "/dravik-" + (user != nullptr ? user->pw_name : "root") + ".raise";
}

// A socket file as a crashed program leaves it: bound once, nobody listening.
bool LeaveStaleSocket(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    const bool bound =
        fd >= 0 && bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
    if (fd >= 0) {
        close(fd);
    }
    return bound;
}

struct HiddenWindow {
    const char* name;
    // How the first program's main window is out of sight when the second start comes.
    enum { Minimized, BehindAnotherProgram } how;
    bool staleSocket;  // a crashed earlier run left its socket file
};

void PrintTo(const HiddenWindow& hidden, std::ostream* out) {
    *out << hidden.name;
}

const HiddenWindow kHiddenWindows[] = {
    {"Minimized", HiddenWindow::Minimized, false},
    {"BehindAnotherProgram", HiddenWindow::BehindAnotherProgram, false},
    {"MinimizedAfterCrashedRun", HiddenWindow::Minimized, true},
};

class SecondStartRaises : public SecondStart, public testing::WithParamInterface<HiddenWindow> {};

TEST_P(SecondStartRaises, TheRunningMainWindow) {
    const HiddenWindow& hidden = GetParam();
    const std::string home = NewHome("alice");
    if (hidden.staleSocket) {
        ASSERT_TRUE(LeaveStaleSocket(RaiseSocket(home)));
    }
    auto first = Start(1, home);
    const unsigned long main = MainWindow("alice", *first);
    ASSERT_NE(main, 0u);

    std::unique_ptr<DravikProcess> other;
    if (hidden.how == HiddenWindow::Minimized) {
        ASSERT_TRUE(m_x->Minimize(main));
        ASSERT_TRUE(WaitFor("alice's main window to be minimized",
                            [&] { return !Viewable(main, "alice", first->Pid()); }));
    } else {
        other = Start(3, NewHome("bob"));
        const unsigned long otherMain = MainWindow("bob", *other);
        ASSERT_NE(otherMain, 0u);
        ASSERT_TRUE(m_x->Activate(otherMain));
        ASSERT_TRUE(WaitFor("bob's main window to be active",
                            [&] { return m_x->ActiveWindow() == otherMain; }));
    }

    auto second = Start(2, home);
    const std::optional<int> status = second->Process().Wait(10s);
    ASSERT_TRUE(status) << "the second start is still running\n"
                        << second->Output() << m_x->Describe();
    EXPECT_EQ(*status, 255) << second->Output();
    EXPECT_NE(second->Output().find("Another program instance is already running"),
              std::string::npos)
        << second->Output();
    EXPECT_TRUE(
        WaitFor("alice's main window to be active", [&] { return m_x->ActiveWindow() == main; }))
        << "active: " << m_x->ActiveWindow() << ", alice's main window: " << main << "\n"
        << m_x->Describe() << first->Output();
    EXPECT_TRUE(Viewable(main, "alice", first->Pid()));
    EXPECT_TRUE(first->Process().Running());
}

INSTANTIATE_TEST_SUITE_P(E2E, SecondStartRaises, testing::ValuesIn(kHiddenWindows),
                         [](const testing::TestParamInfo<HiddenWindow>& info) {
                             return std::string(info.param.name);
                         });

// The main window and the protocol monitor are laid out within the sizes the toolkit allows:
// a negative share of space shows as "Gtk-CRITICAL" on stderr. The monitor is looked at both
// as it opens with the program and as the menu opens it again, with datagrams in it.
TEST_F(SecondStart, WindowsLeaveNoToolkitComplaints) {
    PeerProcess peer(ZOLT_PEER_PROGRAM, m_net->Namespace(3), "probe");
    ASSERT_TRUE(peer.WaitLine("READY", 5s)) << peer.Transcript();
    auto program = Start(1, NewHome("alice", DravikProcess::Monitor::OpenAtStart));
    const unsigned long main = MainWindow("alice", *program);
    ASSERT_NE(main, 0u);
    unsigned long monitor = m_x->WaitFor("Protocol monitor", program->Pid(), 10s);
    ASSERT_NE(monitor, 0u) << program->Output();
    const std::string ip = zolt::HostIdToString(m_net->Address(1));
    ASSERT_TRUE(peer.WaitLine("HOST_CONNECT " + Literal(ip) + " alice", 15s)) << peer.Transcript();
    const std::string atStart = program->Output();
    EXPECT_EQ(atStart.find("Gtk-CRITICAL"), std::string::npos) << atStart;
    EXPECT_EQ(atStart.find("Gtk-WARNING"), std::string::npos) << atStart;

    m_x->Close(monitor);
    ASSERT_TRUE(m_x->WaitGone("Protocol monitor", program->Pid(), 5s));
    ASSERT_TRUE(m_x->Activate(main));
    ASSERT_TRUE(m_x->Key("alt+t"));
    ASSERT_TRUE(m_x->Key("p"));
    monitor = m_x->WaitFor("Protocol monitor", program->Pid(), 10s);
    ASSERT_NE(monitor, 0u) << "Tools > Protocol monitor opened nothing\n" << m_x->Describe();
    // More datagrams while it is open.
    peer.Command("status 2");
    ASSERT_TRUE(m_x->Activate(monitor));
    m_x->Grab(monitor);
    const std::string reopened = program->Output();
    EXPECT_EQ(reopened.find("Gtk-CRITICAL"), std::string::npos) << reopened;
    EXPECT_EQ(reopened.find("Gtk-WARNING"), std::string::npos) << reopened;
}

}  // namespace
