// The bridge between the engine and the GUI: notifications become events handled on the
// GUI thread, and the worker thread's life.
#include <gtest/gtest.h>
#include <wx/thread.h>

#include <algorithm>
#include <cstdlib>
#include <future>
#include <memory>
#include <new>
#include <thread>
#include <vector>

#include "apptestutil.h"
#include "guitest.h"
#include "pendingevents.h"
#include "zolt/socket.h"
#include "zoltclient.h"
#include "zoltevent.h"

// Counts the allocations of each thread, so a test can see that a code path makes none.
namespace {
// Each test compares this counter before and after a run on its own thread only, so allocations
// made meanwhile by the GUI thread or a worker never change the count it reads.
thread_local size_t t_allocations = 0;
}

// Replaces the global operator new for the whole test binary. A zero-byte request asks malloc for
// one byte, so a null result can only mean out of memory, which throws std::bad_alloc as operator
// new must.
void* operator new(std::size_t size) {
    ++t_allocations;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
// The replacement pair is malloc and free, which the compiler does not see behind new and
// delete once it inlines them.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept {
    // Memory from the replaced new came from malloc, so it goes back through free.
    std::free(p);
}
// The sized form is replaced too, so that sized deletes emitted by the compiler also reach free.
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
#pragma GCC diagnostic pop

namespace {

using namespace std::chrono_literals;
using vemba::ZoltEvent;

// The event types the Recorder binds to its record method. EVT_ZOLT_PENDING is bound separately
// because it only wakes the recorder up. No type for pings is listed: the first test makes two
// ping calls and expects no event from them.
const wxEventTypeTag<ZoltEvent>* const kEventTypes[] = {
    &vemba::EVT_ZOLT_CONNECT,   &vemba::EVT_ZOLT_DISCONNECT,   &vemba::EVT_ZOLT_DATA_RECV,
    &vemba::EVT_ZOLT_DATA_SEND, &vemba::EVT_ZOLT_HOST_CONNECT, &vemba::EVT_ZOLT_HOST_DISCONNECT,
    &vemba::EVT_ZOLT_STATUS,    &vemba::EVT_ZOLT_MESSAGE,
};

// What one delivered event carried.
struct Received {
    wxEventType type;
    zolt::HostId host;
    std::string name;
    zolt::DisconnectionReason reason;
    int statusType;
    std::string description;
    std::string body;
    std::vector<unsigned char> data;
    // Set from wxThread::IsMain when the event was recorded; the ordering test requires it for
    // every event.
    bool onGuiThread;
};

// Stands in for the main window: takes the bridge's batches when woken, as the main window
// does, and records every event in them.
class Recorder : public wxEvtHandler {
public:
    // The wake-up handler pulls the waiting batch through client.DeliverPending, which runs record
    // for each event in it, and keeps the returned Batch with its drop counts, one per wake-up.
    // The lambda holds client by reference, so each test declares the client before the recorder
    // and detaches it with SetEvtHandler(nullptr) before either is destroyed.
    explicit Recorder(vemba::ZoltClient& client) {
        for (const auto* type : kEventTypes) Bind(*type, &Recorder::record, this);
        Bind(vemba::EVT_ZOLT_PENDING, [&client, this](ZoltEvent&) {
            ++wakeUps;
            dropped.push_back(client.DeliverPending(*this));
        });
    }
    std::vector<Received> events;
    int wakeUps = 0;
    std::vector<vemba::PendingEvents::Batch> dropped;

private:
    // Copies every field out of the event. For a type without data, GetData is null and
    // GetDataSize is 0, which gives an empty vector.
    void record(ZoltEvent& event) {
        const unsigned char* data = event.GetData();
        events.push_back({event.GetEventType(), event.GetHost(), event.GetName(), event.GetReason(),
                          static_cast<int>(event.GetStatus().GetType()),
                          event.GetStatus().GetDescription(), event.GetMessage().GetBody(),
                          std::vector<unsigned char>(data, data + event.GetDataSize()),
                          wxThread::IsMain()});
    }
};

// Shutdown with a bound: a worker that never ends fails the test instead of hanging it.
bool ShutdownWithin(vemba::ZoltClient& client, std::chrono::seconds limit) {
    // The promise lives in a shared_ptr held by the detached thread, so set_value still has a
    // promise to write to if the wait below times out and this frame is gone.
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> finished = done->get_future();
    std::thread([&client, done] {
        client.Shutdown();
        done->set_value();
    }).detach();
    if (finished.wait_for(limit) == std::future_status::ready) return true;
    ADD_FAILURE() << "the worker thread did not end";
    // Returning here would let the test destroy client while the detached thread still runs
    // Shutdown on it, so the whole process stops instead. The function therefore only ever returns
    // true.
    std::abort();  // the detached Shutdown still uses client
}

const zolt::HostId kPeer = 0x0A630007;  // 10.99.0.7

TEST(Bridge, EventsArriveOnTheGuiThreadInTheEngineOrder) {
    vemba::ZoltClient client;
    Recorder recorder(client);
    client.SetEvtHandler(&recorder);
    // Without this, datagram notifications produce no event, as DatagramsNotWantedCostNothing
    // checks.
    client.SetDatagramsWanted(true);

    // To the bridge these are opaque byte strings; the test only checks that they come back
    // unchanged, byte for byte.
    const std::vector<unsigned char> received = {'Z', 'O', 'L', 'T', 0, 4, 10, 0, 'h', 'i'};
    const std::vector<unsigned char> sent = {'Z', 'O', 'L', 'T', 0x80, 3,   14,
                                             0,   2,   'l', 'u', 'n',  'c', 'h'};
    // Notifications arrive from a thread other than the GUI thread, as they do from the engine's
    // worker. Ten calls are made, and eight events are expected because the two ping calls produce
    // none.
    std::thread worker([&] {
        client.HandleHostConnect(kPeer, "bob");
        client.HandleRecvData(kPeer, received.data(), received.size());
        client.HandleMessage(kPeer, zolt::Message("hi"));
        client.HandleHostPing(kPeer, 100);
        client.HandlePing(100);
        client.HandleStatus(kPeer, zolt::Status(zolt::Status::Away, "lunch"));
        client.HandleSendData(0, sent.data(), sent.size());
        client.HandleHostDisconnect(kPeer, zolt::Timeout);
        client.HandleConnect("me");
        client.HandleDisconnect(zolt::SockError);
    });
    worker.join();
    ASSERT_TRUE(
        guitest::WaitFor("eight events to arrive", [&] { return recorder.events.size() >= 8; }));
    // After the eighth event, a further flush gives any surplus event time to arrive, so the
    // exact-size check below catches it.
    guitest::Flush(50ms);
    // Detached before the checks, so nothing more is delivered into recorder.events while it is
    // read.
    client.SetEvtHandler(nullptr);

    const std::vector<wxEventType> order = {
        vemba::EVT_ZOLT_HOST_CONNECT, vemba::EVT_ZOLT_DATA_RECV, vemba::EVT_ZOLT_MESSAGE,
        vemba::EVT_ZOLT_STATUS,       vemba::EVT_ZOLT_DATA_SEND, vemba::EVT_ZOLT_HOST_DISCONNECT,
        vemba::EVT_ZOLT_CONNECT,      vemba::EVT_ZOLT_DISCONNECT};
    const std::vector<Received>& events = recorder.events;
    ASSERT_EQ(events.size(), order.size());
    for (size_t i = 0; i < order.size(); ++i) {
        EXPECT_EQ(events[i].type, order[i]) << "event " << i;
        EXPECT_TRUE(events[i].onGuiThread) << "event " << i;
    }
    EXPECT_EQ(events[0].host, kPeer);
    EXPECT_EQ(events[0].name, "bob");
    EXPECT_EQ(events[1].host, kPeer);
    EXPECT_EQ(events[1].data, received);
    EXPECT_EQ(events[2].host, kPeer);
    EXPECT_EQ(events[2].body, "hi");
    EXPECT_EQ(events[3].statusType, zolt::Status::Away);
    EXPECT_EQ(events[3].description, "lunch");
    // A datagram sent with host 0 was addressed to all peers.
    EXPECT_EQ(events[4].host, 0u);
    EXPECT_EQ(events[4].data, sent);
    EXPECT_EQ(events[5].host, kPeer);
    EXPECT_EQ(events[5].reason, zolt::Timeout);
    EXPECT_EQ(events[6].name, "me");
    EXPECT_EQ(events[7].reason, zolt::SockError);
    // Fields an event type does not carry keep their defaults.
    EXPECT_EQ(events[2].statusType, zolt::Status::Unknown);
    EXPECT_TRUE(events[2].data.empty());
    EXPECT_EQ(events[7].host, 0u);
}

TEST(Bridge, CloneOwnsItsOwnCopyOfTheDatagram) {
    const unsigned char datagram[] = {'Z', 'O', 'L', 'T', 0, 2, 8, 0};
    auto original = std::make_unique<ZoltEvent>(vemba::EVT_ZOLT_DATA_RECV);
    original->SetHost(kPeer);
    original->SetData(datagram, sizeof datagram);
    // SetData keeps its own copy, so the pointer differs from the caller's array.
    EXPECT_NE(original->GetData(), datagram);

    std::unique_ptr<wxEvent> cloned(original->Clone());
    auto* clone = dynamic_cast<ZoltEvent*>(cloned.get());
    ASSERT_NE(clone, nullptr);
    EXPECT_NE(clone->GetData(), original->GetData());
    original.reset();  // the clone's data must outlive the original's
    EXPECT_EQ(clone->GetEventType(), vemba::EVT_ZOLT_DATA_RECV);
    EXPECT_EQ(clone->GetHost(), kPeer);
    ASSERT_EQ(clone->GetDataSize(), sizeof datagram);
    EXPECT_TRUE(std::equal(datagram, datagram + sizeof datagram, clone->GetData()));

    // A clone of an event without data must have null data and size 0, not share or invent a
    // buffer.
    ZoltEvent empty(vemba::EVT_ZOLT_MESSAGE);
    empty.SetMessage(zolt::Message("body"));
    std::unique_ptr<wxEvent> emptyClone(empty.Clone());
    auto* plain = dynamic_cast<ZoltEvent*>(emptyClone.get());
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->GetData(), nullptr);
    EXPECT_EQ(plain->GetDataSize(), 0u);
    EXPECT_EQ(plain->GetMessage().GetBody(), "body");
    EXPECT_EQ(plain->GetId(), 0);
}

TEST(Bridge, WithoutHandlerNotificationsAllocateNothingAndQueueNothing) {
    vemba::ZoltClient client;
    Recorder recorder(client);
    client.SetEvtHandler(&recorder);
    client.SetDatagramsWanted(true);
    // The handler is attached and then cleared, with datagrams still wanted, so the calls below go
    // through the path where there is nobody to deliver to.
    client.SetEvtHandler(nullptr);

    const unsigned char datagram[] = {'Z', 'O', 'L', 'T', 0, 2, 8, 0};
    // These strings are longer than any short-string buffer, so any copy of them would have to
    // allocate and would show up in the count.
    const zolt::Status status(zolt::Status::Busy, "a description longer than any short string");
    const zolt::Message message("a message body longer than any short string buffer");
    const std::string name = "a peer name longer than any short string buffer";

    // Only allocations on this thread are counted; the notifications run here, on the test thread.
    const size_t before = t_allocations;
    client.HandleConnect(name);
    client.HandleDisconnect(zolt::HostQuit);
    client.HandleRecvData(kPeer, datagram, sizeof datagram);
    client.HandleSendData(kPeer, datagram, sizeof datagram);
    client.HandleHostConnect(kPeer, name);
    client.HandleHostDisconnect(kPeer, zolt::HostQuit);
    client.HandleStatus(kPeer, status);
    client.HandleMessage(kPeer, message);
    EXPECT_EQ(t_allocations, before);

    // After a flush, anything the calls above had queued would have reached the recorder.
    guitest::Flush(50ms);
    EXPECT_TRUE(recorder.events.empty());
}

// With the monitor closed nobody shows datagrams: they cost no copy and no event.
TEST(Bridge, DatagramsNotWantedCostNothing) {
    // SetDatagramsWanted is never called here; the test relies on datagrams not being wanted by
    // default.
    vemba::ZoltClient client;
    Recorder recorder(client);
    client.SetEvtHandler(&recorder);
    const unsigned char datagram[] = {'Z', 'O', 'L', 'T', 0, 2, 8, 0};
    const size_t before = t_allocations;
    client.HandleRecvData(kPeer, datagram, sizeof datagram);
    client.HandleSendData(kPeer, datagram, sizeof datagram);
    EXPECT_EQ(t_allocations, before);
    guitest::Flush(50ms);
    EXPECT_EQ(recorder.wakeUps, 0);
    client.SetEvtHandler(nullptr);
}

// Whatever the engine reports while the GUI thread is busy, one wake-up is queued, the batch
// it brings is bounded, and what did not fit is counted per sender; a flood of statuses
// from one peer costs one event carrying the newest.
TEST(Bridge, AFloodIsOneBoundedBatchAndTheRestIsCounted) {
    vemba::ZoltClient client;
    Recorder recorder(client);
    client.SetEvtHandler(&recorder);
    std::thread worker([&] {
        client.HandleHostConnect(kPeer, "bob");
        // The 100000 statuses all come from one peer. The test expects them merged into a single
        // status event carrying the last description, "99999".
        for (int i = 0; i < 100000; ++i) {
            client.HandleStatus(kPeer, zolt::Status(zolt::Status::Away, std::to_string(i)));
        }
        for (int i = 0; i < 100000; ++i) {
            client.HandleMessage(kPeer, zolt::Message("line"));
        }
        client.HandleDisconnect(zolt::HostQuit);
    });
    worker.join();
    ASSERT_TRUE(guitest::WaitFor("a wake-up to arrive", [&] { return recorder.wakeUps >= 1; }));
    guitest::Flush(50ms);
    client.SetEvtHandler(nullptr);

    EXPECT_EQ(recorder.wakeUps, 1);
    ASSERT_EQ(recorder.dropped.size(), 1u);
    const vemba::PendingEvents::Limits limits;
    // The Limits the test expects are those of a default-constructed PendingEvents::Limits. Lines
    // beyond limits.lines are counted against the sender: with lines at 200, 99800 would be
    // dropped.
    EXPECT_EQ(recorder.dropped[0].linesDropped.at(kPeer), 100000 - limits.lines);
    // One host connect, one merged status, limits.lines message lines, and one disconnect. With
    // lines at 200, that is 203 events.
    ASSERT_EQ(recorder.events.size(), 1 + 1 + limits.lines + 1);
    EXPECT_EQ(recorder.events[0].type, vemba::EVT_ZOLT_HOST_CONNECT);
    EXPECT_EQ(recorder.events[1].type, vemba::EVT_ZOLT_STATUS);
    EXPECT_EQ(recorder.events[1].description, "99999");
    EXPECT_EQ(recorder.events.back().type, vemba::EVT_ZOLT_DISCONNECT);
}

TEST(Bridge, EmptyNameIsReportedAndALaterConnectStartsAgain) {
    if (!apptest::CanIsolateNetwork()) GTEST_SKIP() << "needs root for a network namespace";
    apptest::LogCapture log;
    vemba::ZoltClient client;

    // No name has been set yet, so this attempt is expected to fail and log the message once.
    client.Connect();
    // Reported, and the worker has ended, so that the next Connect starts a new one.
    ASSERT_TRUE(guitest::WaitFor("the failure to be reported and the worker to end", [&] {
        return log.Count("Can't connect to network!") == 1 && apptest::WorkerThreads() == 0;
    }));
    EXPECT_FALSE(client.IsConnected());

    client.SetName("tester");
    {
        apptest::IsolatedNetwork isolated;
        ASSERT_TRUE(isolated.ok());
        // The worker thread started here stays in the new namespace after the scope restores this
        // thread's own.
        client.Connect();
    }
    EXPECT_TRUE(guitest::WaitFor("the client to connect with one worker", [&] {
        return client.IsConnected() && apptest::WorkerThreads() == 1;
    }));

    ASSERT_TRUE(ShutdownWithin(client, 10s));
    EXPECT_FALSE(client.IsConnected());
    EXPECT_EQ(apptest::WorkerThreads(), 0);
    guitest::Flush(50ms);
    // Still one: the named connect and the shutdown log no further copy of the message.
    EXPECT_EQ(log.Count("Can't connect to network!"), 1u);
}

// A port another program holds is reported on every attempt, with what to do about it.
TEST(Bridge, PortInUseIsReportedEachTimeWithTheRemedy) {
    if (!apptest::CanIsolateNetwork()) GTEST_SKIP() << "needs root for a network namespace";
    apptest::LogCapture log;
    vemba::ZoltClient client;
    client.SetName("tester");
    client.SetPort(8989);
    {
        apptest::IsolatedNetwork isolated;
        ASSERT_TRUE(isolated.ok());
        // Holds the port inside the same namespace, so the client's own bind there finds it taken.
        SockUDP holder(8989);
        client.Connect();
        client.Connect();
    }
    EXPECT_FALSE(client.IsConnected());
    EXPECT_EQ(apptest::WorkerThreads(), 0);
    // Two reports, one per Connect: the failure is reported again on each attempt.
    EXPECT_EQ(log.Count("Can't connect to network! Another program uses UDP port 8989: close "
                        "it, or choose another port in Settings."),
              2u);
}

TEST(Bridge, ConnectTwiceStartsOneThread) {
    if (!apptest::CanIsolateNetwork()) GTEST_SKIP() << "needs root for a network namespace";
    apptest::LogCapture log;
    vemba::ZoltClient client;
    client.SetName("tester");
    {
        apptest::IsolatedNetwork isolated;
        ASSERT_TRUE(isolated.ok());
        client.Connect();
        client.Connect();
    }
    ASSERT_TRUE(guitest::WaitFor("the client to connect", [&] { return client.IsConnected(); }));
    // Gives a second worker time to appear, if the second Connect had started one.
    guitest::Flush(200ms);
    EXPECT_EQ(apptest::WorkerThreads(), 1);

    ASSERT_TRUE(ShutdownWithin(client, 10s));
    EXPECT_EQ(apptest::WorkerThreads(), 0);
    EXPECT_TRUE(log.Errors().empty());
}

// A stop request made before the worker's engine has cleared its stop flag must not be
// lost: Shutdown right after Connect still ends the worker.
TEST(Bridge, ShutdownRightAfterConnectEndsTheWorker) {
    if (!apptest::CanIsolateNetwork()) GTEST_SKIP() << "needs root for a network namespace";
    vemba::ZoltClient client;
    client.SetName("tester");
    // The stop request can race the worker's start-up, so repeating the round gives that window
    // many chances to be hit.
    for (int round = 0; round < 20; ++round) {
        {
            apptest::IsolatedNetwork isolated;
            ASSERT_TRUE(isolated.ok());
            client.Connect();
        }
        ASSERT_TRUE(ShutdownWithin(client, 10s)) << "round " << round;
        EXPECT_FALSE(client.IsConnected()) << "round " << round;
    }
    EXPECT_EQ(apptest::WorkerThreads(), 0);
}

TEST(Bridge, DestructionStopsAndJoinsARunningWorker) {
    if (!apptest::CanIsolateNetwork()) GTEST_SKIP() << "needs root for a network namespace";
    {
        vemba::ZoltClient client;
        client.SetName("tester");
        {
            apptest::IsolatedNetwork isolated;
            ASSERT_TRUE(isolated.ok());
            client.Connect();
        }
        ASSERT_TRUE(
            guitest::WaitFor("the client to connect", [&] { return client.IsConnected(); }));
    }
    EXPECT_EQ(apptest::WorkerThreads(), 0);
}

// A broadcast status change while connected is one datagram to all peers: host 0, the
// 8-byte header, the type byte and the description.
TEST(Bridge, BroadcastStatusChangeYieldsOneDataSendToAllPeers) {
    if (!apptest::CanIsolateNetwork()) GTEST_SKIP() << "needs root for a network namespace";
    vemba::ZoltClient client;
    Recorder recorder(client);
    client.SetEvtHandler(&recorder);
    client.SetDatagramsWanted(true);
    client.SetName("tester");
    const auto sends = [&] {
        return std::count_if(recorder.events.begin(), recorder.events.end(),
                             [](const Received& e) { return e.type == vemba::EVT_ZOLT_DATA_SEND; });
    };
    {
        apptest::IsolatedNetwork isolated;
        ASSERT_TRUE(isolated.ok());
        client.Connect();
    }
    // The announcement at connect: INIT and the own status.
    ASSERT_TRUE(guitest::WaitFor("INIT and the status to be sent", [&] { return sends() == 2; }));
    // The two announcement sends are cleared, so that only the status change is counted below.
    recorder.events.clear();

    client.SetStatus(zolt::Status(zolt::Status::Busy, "meeting"));
    ASSERT_TRUE(guitest::WaitFor("the new status to be sent", [&] { return sends() == 1; }));
    // Detached before shutdown, so that datagrams sent while shutting down are not recorded.
    client.SetEvtHandler(nullptr);
    ASSERT_TRUE(ShutdownWithin(client, 10s));

    const Received& send = recorder.events.front();
    EXPECT_EQ(send.type, vemba::EVT_ZOLT_DATA_SEND);
    EXPECT_EQ(send.host, 0u);
    // 8 bytes of header, 1 type byte, and the 7 bytes of "meeting".
    EXPECT_EQ(send.data.size(), 9u + 7u);
}

}  // namespace
