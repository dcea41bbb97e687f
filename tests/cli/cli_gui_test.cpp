// dravik-cli beside the real program dravik, each in a network namespace of its own, the
// program's windows on the test display (see EndToEnd): the list shows the program, a line
// sent from the shell shows in the program's chat window, a line typed in the window is
// printed by listen.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "cliprocess.h"
#include "conversationline.h"
#include "dravikprocess.h"
#include "endtoend.h"
#include "literal.h"

namespace {

using namespace std::chrono_literals;

const int kProgramNs = 1;
const int kCliNs = 2;

}  // namespace

class CliWithDravik : public EndToEnd {
protected:
    std::unique_ptr<DravikProcess> StartProgram(const std::string& nick) {
        const std::string home = NewHome(nick);
        DravikProcess::WriteConfig(home, nick);
        auto program = StartDravik(kProgramNs, home);
        EXPECT_NE(MainWindow(*program), 0u) << program->Output();
        return program;
    }

    // Runs the command in the tool's namespace to its end; its exit status into status.
    std::unique_ptr<CliProcess> Run(const std::vector<std::string>& args, int* status) {
        auto cli = std::make_unique<CliProcess>(Ns(kCliNs), args);
        const std::optional<int> ended = cli->Finish(20s);
        *status = ended ? *ended : -1;
        return cli;
    }
};

TEST_F(CliWithDravik, ListShowsTheProgram) {
    auto alice = StartProgram("gui-alice");
    int status = -1;
    auto list = Run({"list", "--json", "--count", "1", "--wait", "15"}, &status);
    EXPECT_EQ(status, 0) << list->Transcript();
    EXPECT_EQ(list->Out(), "[\n  {\"nick\": \"gui-alice\", \"address\": \"" + Ip(kProgramNs) +
                               "\", \"status\": \"available\", \"description\": \"\"}\n]\n")
        << alice->Output();
}

TEST_F(CliWithDravik, ALineFromTheShellShowsInTheChatWindowAndIsDelivered) {
    auto alice = StartProgram("gui-alice");
    int status = -1;
    auto send =
        Run({"send", "--nick", "shell-bob", "--wait", "15", "gui-alice", "hello from the shell ✓"},
            &status);
    EXPECT_EQ(status, 0) << send->Transcript();
    EXPECT_EQ(send->Out(), "delivered to gui-alice (" + Ip(kProgramNs) + ")\n");
    const unsigned long chat = ChatWindow(*alice, "shell-bob", 0);
    ASSERT_NE(chat, 0u) << "no chat window for the line\n" << alice->Output();
    std::string seen;
    EXPECT_TRUE(ShowsLine(chat, "shell-bob", "hello from the shell ✓", &seen)) << seen;
}

TEST_F(CliWithDravik, ListenPrintsALineTypedInTheProgram) {
    CliProcess listen(Ns(kCliNs), {"listen", "--nick", "shell-carol"});
    auto alice = StartProgram("gui-alice");
    ASSERT_TRUE(
        listen.WaitLine(".* \\* gui-alice \\(" + Literal(Ip(kProgramNs)) + "\\) is online.*", 15s))
        << listen.Transcript();
    // The tool is the program's only peer: the first row.
    const unsigned long chat = OpenChat(*alice, 0, "shell-carol");
    ASSERT_NE(chat, 0u);
    TypeLine(chat, "typed in the window");
    EXPECT_TRUE(listen.WaitLine(
        ".* gui-alice \\(" + Literal(Ip(kProgramNs)) + "\\): typed in the window", 10s))
        << listen.Transcript();
    std::string seen;
    EXPECT_TRUE(ShowsLine(chat, "me", "typed in the window", &seen,
                          std::string(ConversationLine::kDelivered)))
        << "the tool's receipt never reached the window\n"
        << seen;
}
