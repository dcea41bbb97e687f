// End-to-end checks of the settings file: the real program, in a network namespace of its
// own with a home directory of its own, started on broken, unreadable or read-only
// settings, watched by the scripted peer and on the X display.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <optional>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "childprocess.h"
#include "dravikprocess.h"
#include "networkondisplay.h"
#include "peerprocess.h"
#include "tempdir.h"
#include "testnetwork.h"
#include "xsession.h"
#include "zolt/defs.h"

namespace {

using namespace std::chrono_literals;

std::string ReadBytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << bytes;
}

mode_t ModeOf(const std::string& path) {
    struct stat st = {};
    stat(path.c_str(), &st);
    return st.st_mode & 07777;
}

// Binary junk, the same every run.
std::string Garbage(size_t size) {
    std::mt19937 random(77);
    std::string bytes(size, '\0');
    for (char& byte : bytes) {
        byte = static_cast<char>(random() & 0xFF);
    }
    return bytes;
}

size_t Occurrences(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

}  // namespace

class SettingsFileEndToEnd : public NetworkOnDisplay {
protected:
    SettingsFileEndToEnd() : NetworkOnDisplay(3) {}

    void SetUp() override {
        NetworkOnDisplay::SetUp();
        if (SetUpStopped()) return;
        m_home = std::make_unique<TempDir>("settings");
    }

    // The regular expression for the program's address (dots literal).
    std::string IpPattern(int i) const {
        return std::regex_replace(Ip(i), std::regex("\\."), "\\.");
    }
    const std::string& Home() const { return m_home->Path(); }
    std::string ConfigPath() const { return Home() + "/dravik.cfg"; }

    std::unique_ptr<PeerProcess> StartPeer(int ns) {
        auto peer = std::make_unique<PeerProcess>(ZOLT_PEER_PROGRAM, Ns(ns), "probe", 8989);
        EXPECT_TRUE(peer->WaitLine("READY", 5s)) << peer->Transcript();
        return peer;
    }

    // The program's main window; then a moment for any box that would follow it.
    unsigned long MainWindow(pid_t pid, const std::string& output) {
        const unsigned long window = m_x->WaitFor("dravik", pid, 15s);
        EXPECT_NE(window, 0u) << "no main window\n" << output;
        std::this_thread::sleep_for(1s);
        return window;
    }

    // No message box of the log, and no assertion box, belongs to pid.
    void ExpectNoBoxes(pid_t pid, const std::string& output) {
        for (const char* title : {"dravik Error", "dravik Warning", "wxWidgets Debug Alert"}) {
            EXPECT_TRUE(m_x->Find(title, pid).empty()) << "a box \"" << title << "\"\n"
                                                       << m_x->Describe() << output;
        }
    }

    // Closes the main window as the window manager's close button does; the exit status.
    std::optional<int> CloseAndWait(ChildProcess& process, unsigned long window) {
        m_x->Close(window);
        return process.Wait(10s);
    }

    std::unique_ptr<TempDir> m_home;
};

// A dravik.cfg of binary junk: the program starts on its defaults without any box, names
// the lines it skipped, keeps the file byte for byte as dravik.cfg.bak, and at exit writes
// a file of its own.
TEST_F(SettingsFileEndToEnd, GarbageFileStartsQuietlyAndIsKept) {
    const std::string garbage = Garbage(4000);
    WriteBytes(ConfigPath(), garbage);
    auto peer = StartPeer(3);
    DravikProcess program(DRAVIK_PROGRAM, Ns(1), Home());

    EXPECT_TRUE(peer->WaitLine("HOST_CONNECT " + IpPattern(1) + " .*", 15s))
        << peer->Transcript() << program.Output();
    const unsigned long window = MainWindow(program.Pid(), program.Output());
    ASSERT_NE(window, 0u);
    ExpectNoBoxes(program.Pid(), program.Output());
    EXPECT_EQ(ReadBytes(ConfigPath() + ".bak"), garbage);
    EXPECT_NE(program.Output().find("dravik: " + ConfigPath() + ": line "), std::string::npos)
        << program.Output();
    EXPECT_NE(program.Output().find(" could not be read whole; it is kept as it was in " +
                                    ConfigPath() + ".bak"),
              std::string::npos)
        << program.Output();

    const std::optional<int> status = CloseAndWait(program.Process(), window);
    ASSERT_TRUE(status) << "still running after the close\n" << program.Output();
    EXPECT_EQ(*status, 0) << program.Output();
    EXPECT_NE(ReadBytes(ConfigPath()).find("[MainWindow/Position]\n"), std::string::npos);
    EXPECT_EQ(ReadBytes(ConfigPath() + ".bak"), garbage);
    EXPECT_EQ(program.Output().find("Settings could not be saved"), std::string::npos)
        << program.Output();
}

// Values the program cannot use: the port 70000 becomes 8989 (the peer there lists the
// program), the status type 99 becomes Available, and a 100 kB description is cut so that
// the status still fits one datagram (4096 bytes); each is named once, and the file keeps
// them as written.
TEST_F(SettingsFileEndToEnd, UnusableValuesAreReplacedAndNamed) {
    const std::string file = "[Global]\nPort=70000\nNick=alice\n[Status]\nType=99\nDescription=" +
                             std::string(100000, 'x') + "\n";
    WriteBytes(ConfigPath(), file);
    auto peer = StartPeer(3);
    DravikProcess program(DRAVIK_PROGRAM, Ns(1), Home());

    EXPECT_TRUE(peer->WaitLine("HOST_CONNECT " + IpPattern(1) + " alice", 15s))
        << peer->Transcript() << program.Output();
    // Type byte 3 is STATUS; 8 + 1 + 4087 bytes.
    EXPECT_TRUE(peer->WaitLine("RECV " + IpPattern(1) + " 3 4096", 10s)) << program.Output();
    const unsigned long window = MainWindow(program.Pid(), program.Output());
    ASSERT_NE(window, 0u);
    ExpectNoBoxes(program.Pid(), program.Output());
    const std::string output = program.Output();
    EXPECT_EQ(Occurrences(output, "dravik: Port \"70000\" in dravik.cfg"), 1u) << output;
    EXPECT_EQ(Occurrences(output, "dravik: Status Type \"99\" in dravik.cfg"), 1u) << output;
    EXPECT_EQ(Occurrences(output, "dravik: Status Description in dravik.cfg has 100000 bytes"), 1u)
        << output;
    EXPECT_EQ(output.find("Cannot send"), std::string::npos) << output;

    ASSERT_TRUE(CloseAndWait(program.Process(), window)) << program.Output();
    const std::string written = ReadBytes(ConfigPath());
    EXPECT_NE(written.find("Port=70000\n"), std::string::npos);
    EXPECT_NE(written.find("Type=99\n"), std::string::npos);
    EXPECT_NE(written.find("Description=" + std::string(100000, 'x') + "\n"), std::string::npos);
}

// A dravik.cfg the user made read-only is still read, and left exactly as it was at exit;
// the program says once that it could not save.
TEST_F(SettingsFileEndToEnd, ReadOnlyFileIsLeftAlone) {
    DravikProcess::WriteConfig(Home(), "alice");
    const std::string before = ReadBytes(ConfigPath());
    ASSERT_EQ(chmod(ConfigPath().c_str(), 0444), 0);
    auto peer = StartPeer(3);
    DravikProcess program(DRAVIK_PROGRAM, Ns(1), Home());

    EXPECT_TRUE(peer->WaitLine("HOST_CONNECT " + IpPattern(1) + " alice", 15s))
        << peer->Transcript() << program.Output();
    const unsigned long window = MainWindow(program.Pid(), program.Output());
    ASSERT_NE(window, 0u);
    // Moved, so that the position to save differs from what the file has (none).
    ASSERT_TRUE(m_x->Move(window, 200, 150));
    std::this_thread::sleep_for(300ms);

    const std::optional<int> status = CloseAndWait(program.Process(), window);
    ASSERT_TRUE(status) << program.Output();
    EXPECT_EQ(*status, 0) << program.Output();
    EXPECT_EQ(ReadBytes(ConfigPath()), before);
    EXPECT_EQ(ModeOf(ConfigPath()), 0444u);
    EXPECT_EQ(Occurrences(program.Output(), "dravik: Settings could not be saved: " + ConfigPath() +
                                                " is read-only\n"),
              1u)
        << program.Output();
}

// With a read-only home directory the single-instance lock goes to $XDG_RUNTIME_DIR: no box
// at start or exit, and a second start is still refused (status 255, its error box).
TEST_F(SettingsFileEndToEnd, ReadOnlyHomeKeepsTheLockElsewhere) {
    DravikProcess::WriteConfig(Home(), "alice");
    ASSERT_EQ(chmod(Home().c_str(), 0555), 0);
    TempDir runtime("runtime");
    ASSERT_EQ(chmod(runtime.Path().c_str(), 0700), 0);
    auto options = [&](const std::string& log) {
        ChildProcess::Options o;
        o.netns = Ns(1);
        o.output = runtime.Path() + "/" + log;
        o.env = {"HOME=" + Home(),
                 "XDG_RUNTIME_DIR=" + runtime.Path(),
                 "LANG=C.UTF-8",
                 "LC_ALL=C.UTF-8",
                 "GDK_BACKEND=x11",
                 "NO_AT_BRIDGE=1",
                 "GSETTINGS_BACKEND=memory"};
        return o;
    };
    auto output = [&](const std::string& log) { return ReadBytes(runtime.Path() + "/" + log); };
    auto peer = StartPeer(3);

    ChildProcess first({DRAVIK_PROGRAM}, options("first.log"));
    EXPECT_TRUE(peer->WaitLine("HOST_CONNECT " + IpPattern(1) + " alice", 15s))
        << peer->Transcript() << output("first.log");
    const unsigned long window = MainWindow(first.Pid(), output("first.log"));
    ASSERT_NE(window, 0u);
    ExpectNoBoxes(first.Pid(), output("first.log"));
    struct stat st = {};
    EXPECT_EQ(stat((runtime.Path() + "/dravik-root").c_str(), &st), 0) << "no lock file";

    // The lock outside the read-only home still keeps a second start out: it says so on
    // standard error (no box to answer) and ends.
    ChildProcess second({DRAVIK_PROGRAM}, options("second.log"));
    const std::optional<int> refused = second.Wait(10s);
    ASSERT_TRUE(refused) << output("second.log");
    EXPECT_EQ(*refused, 255) << output("second.log");
    EXPECT_NE(output("second.log").find("Another program instance is already running"),
              std::string::npos)
        << output("second.log");

    const std::optional<int> status = CloseAndWait(first, window);
    ASSERT_TRUE(status) << output("first.log");
    EXPECT_EQ(*status, 0) << output("first.log");
    EXPECT_NE(stat((runtime.Path() + "/dravik-root").c_str(), &st), 0) << "the lock stayed";
    EXPECT_EQ(Occurrences(output("first.log"),
                          "dravik: Settings could not be saved: " + Home() + " is read-only\n"),
              1u)
        << output("first.log");
    chmod(Home().c_str(), 0755);
}
