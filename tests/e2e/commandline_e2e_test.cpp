// The command line in real programs: --nick names the main window for one run and leaves
// the settings file as it was, and --config makes an identity of its own that runs beside
// the usual one and, like it, only once.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dravikprocess.h"
#include "networkondisplay.h"
#include "tempdir.h"
#include "testnetwork.h"
#include "waitfor.h"
#include "xsession.h"

namespace {

using namespace std::chrono_literals;

class CommandLine : public NetworkOnDisplay {
protected:
    CommandLine() : NetworkOnDisplay(3) {}

    void SetUp() override {
        NetworkOnDisplay::SetUp();
        if (SetUpStopped()) return;
        m_home = std::make_unique<TempDir>("cmdline");
        DravikProcess::WriteConfig(m_home->Path(), "alice");
    }

    std::unique_ptr<DravikProcess> Start(int ns, const std::vector<std::string>& args) {
        return std::make_unique<DravikProcess>(DRAVIK_PROGRAM, m_net->Namespace(ns), m_home->Path(),
                                               args);
    }

    unsigned long MainWindow(const std::string& nick, DravikProcess& program) {
        const unsigned long window = m_x->WaitFor(nick + " \u2014 dravik", program.Pid(), 15s);
        EXPECT_NE(window, 0u) << program.Output() << m_x->Describe();
        return window;
    }

    std::unique_ptr<TempDir> m_home;
};

TEST_F(CommandLine, NickNamesTheWindowForOneRunOnly) {
    auto program = Start(1, {"--nick", "carol"});
    const unsigned long main = MainWindow("carol", *program);
    ASSERT_NE(main, 0u);

    // Closed from the window, the program ends normally and writes the file (the window's
    // position is new in it), with the stored nick still in it.
    m_x->Close(main);
    const std::optional<int> status = program->Process().Wait(10s);
    ASSERT_TRUE(status) << program->Output();
    EXPECT_EQ(*status, 0) << program->Output();
    const std::string after = DravikProcess::ReadConfig(m_home->Path());
    EXPECT_NE(after.find("[MainWindow"), std::string::npos) << after;
    EXPECT_EQ(after.rfind("[Global]\nPort=8989\nNick=alice\n", 0), 0u) << after;
    EXPECT_EQ(after.find("carol"), std::string::npos) << after;
}

TEST_F(CommandLine, OtherSettingsFileRunsBesideTheUsualOneAndOnlyOnce) {
    const std::string other = m_home->Path() + "/bob.cfg";
    std::ofstream(other) << "[Global]\nPort=8989\nNick=bob\n[Status]\nType=1\nDescription=\n";

    auto usual = Start(1, {});
    ASSERT_NE(MainWindow("alice", *usual), 0u);
    auto bob = Start(2, {"--config", other});
    ASSERT_NE(MainWindow("bob", *bob), 0u);

    auto again = Start(3, {"--config=" + other});
    const std::optional<int> status = again->Process().Wait(10s);
    ASSERT_TRUE(status) << "the second start of bob's identity is still running\n"
                        << again->Output();
    EXPECT_EQ(*status, 255) << again->Output();
    EXPECT_NE(again->Output().find("Another program instance is already running"),
              std::string::npos)
        << again->Output();
    EXPECT_TRUE(usual->Process().Running());
    EXPECT_TRUE(bob->Process().Running());
}

}  // namespace
