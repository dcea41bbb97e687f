#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "recorder.h"
#include "testclient.h"

// One engine living in a network namespace on a thread of its own. The thread enters the
// namespace first and then builds the engine there, since the engine opens its sockets on
// the thread that constructs and connects it. Connect runs on that thread; everything else
// (Send, SetStatus, Disconnect) may be called from the test's thread.
class EnginePeer {
public:
    EnginePeer(const std::string& ns, const std::string& name, zolt::HostId address,
               unsigned short port);
    // Disconnects a running engine and waits for its thread, at most a few seconds.
    ~EnginePeer();

    EnginePeer(const EnginePeer&) = delete;
    EnginePeer& operator=(const EnginePeer&) = delete;

    // Starts Connect() on the peer's thread and returns at once.
    void StartConnect();
    // Waits until the connects started so far have all returned; false on time-out.
    bool WaitIdle(std::chrono::milliseconds timeout);
    // Results of the Connect calls that returned, oldest first, as "1"/"0" characters.
    std::string ConnectResults() const;
    // Disconnects and waits until the loop has ended; false on time-out.
    bool Stop(std::chrono::milliseconds timeout);
    // The hosts the engine lists (announced or not); read only once its loop has ended.
    std::vector<zolt::HostId> Listed();
    // Runs work on the peer's thread (inside the namespace) once it is idle, and waits.
    void RunInside(const std::function<void()>& work);

    TestClient& Engine() { return *m_engine; }
    Recorder& Events() { return m_events; }
    zolt::HostId Address() const { return m_address; }
    std::string Namespace() const { return m_ns; }

private:
    void Post(std::function<void()> task);
    void Run();

    std::string m_ns;
    zolt::HostId m_address;
    Recorder m_events;
    std::unique_ptr<TestClient> m_engine;  // built and destroyed on m_thread

    mutable std::mutex m_lock;
    std::condition_variable m_changed;
    std::deque<std::function<void()>> m_tasks;  // guarded by m_lock
    int m_pending = 0;                          // tasks posted but not finished; m_lock
    std::string m_results;                      // guarded by m_lock
    bool m_quit = false;                        // guarded by m_lock
    std::thread m_thread;
};
