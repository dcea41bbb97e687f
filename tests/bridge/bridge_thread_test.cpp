// The bridge with its worker thread and the toolkit's event queue, without a display: a run
// stopped from the GUI thread while other threads send, set the status and ask to stop, many
// times over. The stop is never lost, BYE is the run's last datagram and its disconnect event
// the last event of the run. The whole process runs in a network namespace of its own, in
// which nothing can reach any network.
#include <sched.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/event.h>
#include <wx/init.h>

#include <algorithm>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "zolt/datagram.h"
#include "zolt/message.h"
#include "zoltclient.h"
#include "zoltevent.h"

namespace {

bool g_isolated = false;

// Stands in for the main window: takes the bridge's batches when woken and keeps the events
// as short lines: "send 1" (type byte), "disconnect 0".
class EventSink : public wxEvtHandler {
public:
    explicit EventSink(vemba::ZoltClient& client) {
        Bind(vemba::EVT_ZOLT_PENDING,
             [&client, this](vemba::ZoltEvent&) { client.DeliverPending(*this); });
        Bind(vemba::EVT_ZOLT_DATA_SEND, [this](vemba::ZoltEvent& event) {
            lines.push_back("send " + std::to_string(zolt::PacketTypeOf(event.GetData())));
        });
        Bind(vemba::EVT_ZOLT_DISCONNECT, [this](vemba::ZoltEvent& event) {
            lines.push_back("disconnect " + std::to_string(event.GetReason()));
        });
        Bind(vemba::EVT_ZOLT_SEND_ERROR, [this](vemba::ZoltEvent&) { lines.push_back("error"); });
    }

    std::vector<std::string> lines;
};

TEST(BridgeThreads, StopFromAnyThreadIsNeverLostAndEndsTheRunLast) {
    if (!g_isolated) {
        GTEST_SKIP() << "a private network namespace needs root";
    }
    std::mt19937 random(2024);
    for (int round = 0; round < 100; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::vector<std::string> lines;
        {
            vemba::ZoltClient client;
            EventSink sink(client);
            client.SetDatagramsWanted(true);
            client.SetName("racer");
            client.SetEvtHandler(&sink);
            client.Connect();
            ASSERT_TRUE(client.IsConnected());
            const int spin = std::uniform_int_distribution<int>(0, 20000)(random);
            std::thread other([&] {
                client.SetStatus(zolt::Status(zolt::Status::Away, "racing"));
                client.Send(zolt::Message("x"), 0x0A630001);
                client.SendLine("y", 0x0A630001);
                for (volatile int i = 0; i < spin; ++i) {
                }
                client.Disconnect();
            });
            client.Shutdown();
            EXPECT_FALSE(client.IsConnected());
            other.join();
            // As the GUI thread's idle time does it.
            wxAppConsole* toolkit = wxAppConsole::GetInstance();
            while (toolkit->HasPendingEvents()) {
                toolkit->ProcessPendingEvents();
            }
            client.SetEvtHandler(nullptr);
            lines = sink.lines;
        }

        const auto end = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
            return line.rfind("disconnect", 0) == 0;
        });
        ASSERT_NE(end, lines.end()) << "the run's end never reached the window";
        EXPECT_EQ(*end, "disconnect 0");
        // Only stop requests that found no run any more report after the run's end.
        for (auto it = end; it != lines.end(); ++it) {
            EXPECT_EQ(*it, "disconnect 0") << "an event of the run after its end";
        }
        const bool announced = std::find(lines.begin(), end, "send 0") != end;
        if (announced) {
            EXPECT_EQ(*(end - 1), "send 1") << "BYE was not the run's last datagram";
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    // Before any thread exists, so that every thread of the process lives in it.
    g_isolated = geteuid() == 0 && unshare(CLONE_NEWNET) == 0;
    wxInitializer toolkit;
    if (!toolkit.IsOk()) {
        return 1;
    }
    return RUN_ALL_TESTS();
}
