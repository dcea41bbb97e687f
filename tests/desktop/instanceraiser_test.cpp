// The running program's raiser: a second start asks it, over a socket only the user may use,
// to show its window; anything but the exact request is hung up on, a socket left by a crash
// is replaced, and a silent client holds nobody up.
#include "instanceraiser.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <wx/msgout.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <string>

#include "loopwait.h"
#include "uniquefd.h"

using loopwait::WaitFor;
using namespace std::chrono_literals;
using vemba::AskToRaise;
using vemba::InstanceRaiser;
using vemba::UniqueFd;

namespace {

// Collects what the raiser reports instead of printing it.
class Report : public wxMessageOutput {
public:
    void Output(const wxString& text) override { lines += text; }
    wxString lines;
};

class RaiseSocket : public testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/dravik-raise-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_dir = pattern;
        m_path = m_dir + "/dravik-tester.raise";
    }
    void TearDown() override {
        unlink(m_path.c_str());
        rmdir(m_dir.c_str());
    }

    // A connection to the socket at m_path, for the caller to own; -1 when none listens.
    int Connect() const {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, m_path.c_str(), sizeof(address.sun_path) - 1);
        UniqueFd fd(socket(AF_UNIX, SOCK_STREAM, 0));
        if (connect(fd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
            return -1;
        }
        return dup(fd.Get());
    }

    // Sends bytes as a client of its own would and waits until the raiser has hung up,
    // i.e. has dealt with them. False when it never did.
    bool Send(const std::string& bytes) const {
        const UniqueFd fd(Connect());
        if (fd.Get() < 0 || send(fd.Get(), bytes.data(), bytes.size(), MSG_NOSIGNAL) !=
                                static_cast<ssize_t>(bytes.size())) {
            return false;
        }
        shutdown(fd.Get(), SHUT_WR);
        pollfd hangUp{fd.Get(), POLLIN, 0};
        char rest[16];
        while (poll(&hangUp, 1, 3000) == 1) {
            if (read(fd.Get(), rest, sizeof rest) <= 0) {
                return true;
            }
        }
        return false;
    }

    // A socket file as a crashed program leaves it: bound, nobody listening.
    void LeaveStaleSocket() const {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, m_path.c_str(), sizeof(address.sun_path) - 1);
        const UniqueFd fd(socket(AF_UNIX, SOCK_STREAM, 0));
        ASSERT_EQ(bind(fd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    }

    std::string m_dir;
    std::string m_path;
    Report m_report;
    int m_raised = 0;
};

struct Request {
    const char* what;
    std::string bytes;
    bool raises;
};

class RaiseRequest : public RaiseSocket, public testing::WithParamInterface<Request> {};

void PrintTo(const Request& request, std::ostream* out) {
    *out << request.what;
}

// Only the exact request raises; the answer to anything else is hanging up.
TEST_P(RaiseRequest, RaisesOnlyForTheExactRequest) {
    InstanceRaiser raiser(
        wxString(m_path), [this] { ++m_raised; }, m_report);
    ASSERT_TRUE(raiser.Listening()) << m_report.lines;
    ASSERT_TRUE(Send(GetParam().bytes)) << "the raiser never hung up";
    if (GetParam().raises) {
        EXPECT_TRUE(WaitFor("the raise to reach the event loop", [&] { return m_raised == 1; }));
    } else {
        loopwait::Flush(200ms);
        EXPECT_EQ(m_raised, 0);
    }
}

const Request kRequests[] = {
    {"Exact", "raise\n", true},
    {"WithoutLineEnd", "raise", false},
    {"Twice", "raise\nraise\n", false},
    {"OtherWord", "hello\n", false},
    {"Prefixed", "xraise\n", false},
    {"Empty", "", false},
    {"Long", std::string(4096, 'r'), false},
};

INSTANTIATE_TEST_SUITE_P(Requests, RaiseRequest, testing::ValuesIn(kRequests),
                         [](const testing::TestParamInfo<Request>& info) {
                             return std::string(info.param.what);
                         });

TEST_F(RaiseSocket, SecondStartAsksAndTheRunningOneRaises) {
    InstanceRaiser raiser(
        wxString(m_path), [this] { ++m_raised; }, m_report);
    EXPECT_TRUE(AskToRaise(wxString(m_path), 1s));
    EXPECT_TRUE(WaitFor("the raise to reach the event loop", [&] { return m_raised == 1; }));
    EXPECT_TRUE(AskToRaise(wxString(m_path), 1s));
    EXPECT_TRUE(WaitFor("the second raise", [&] { return m_raised == 2; }));
    EXPECT_TRUE(m_report.lines.empty()) << m_report.lines;
}

TEST_F(RaiseSocket, OnlyTheUserMayConnect) {
    InstanceRaiser raiser(
        wxString(m_path), [] {}, m_report);
    struct stat st;
    ASSERT_EQ(stat(m_path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(RaiseSocket, AskingWithNobodyListeningFails) {
    EXPECT_FALSE(AskToRaise(wxString(m_path), 1s));
    LeaveStaleSocket();
    EXPECT_FALSE(AskToRaise(wxString(m_path), 1s));
}

TEST_F(RaiseSocket, ASocketLeftByACrashIsReplacedAndRemovedAtTheEnd) {
    LeaveStaleSocket();
    {
        InstanceRaiser raiser(
            wxString(m_path), [this] { ++m_raised; }, m_report);
        EXPECT_TRUE(raiser.Listening()) << m_report.lines;
        EXPECT_TRUE(AskToRaise(wxString(m_path), 1s));
        EXPECT_TRUE(WaitFor("the raise to reach the event loop", [&] { return m_raised == 1; }));
    }
    EXPECT_NE(access(m_path.c_str(), F_OK), 0) << "the socket file outlived the raiser";
}

// A file of the user's own at that name is not the raiser's to delete.
TEST_F(RaiseSocket, AFileThatIsNoSocketIsLeftAlone) {
    std::ofstream(m_path) << "keep";
    {
        InstanceRaiser raiser(
            wxString(m_path), [] {}, m_report);
        EXPECT_FALSE(raiser.Listening());
        EXPECT_TRUE(m_report.lines.Contains(wxString(m_path))) << m_report.lines;
    }
    std::string text;
    std::ifstream(m_path) >> text;
    EXPECT_EQ(text, "keep");
}

// A client that connects and sends nothing holds the raiser up for a second at most.
TEST_F(RaiseSocket, ASilentClientDoesNotBlockTheNext) {
    InstanceRaiser raiser(
        wxString(m_path), [this] { ++m_raised; }, m_report);
    const UniqueFd silent(Connect());
    ASSERT_GE(silent.Get(), 0);
    EXPECT_TRUE(AskToRaise(wxString(m_path), 3s));
    EXPECT_TRUE(WaitFor("the raise to reach the event loop", [&] { return m_raised == 1; }));
}

}  // namespace
