/*
 * Runs one engine on a worker thread of its own that serves a queue of tasks, so the engine is
 * built, connected and destroyed on that thread once it has entered its namespace. Post appends a
 * task and raises m_pending. Run takes tasks in order, runs each without the lock, then lowers
 * m_pending. WaitIdle blocks until m_pending is zero. All shared fields live under m_lock, and
 * every change is signalled on m_changed, which both the worker and the waiters watch.
 */
#include "enginepeer.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <stdexcept>

#include "testnetwork.h"

namespace {

const std::chrono::seconds kShutdownLimit(10);

}  // namespace

EnginePeer::EnginePeer(const std::string& ns, const std::string& name, zolt::HostId address,
                       unsigned short port)
    : m_ns(ns), m_address(address), m_thread(&EnginePeer::Run, this) {
    // An exception cannot cross threads, so it is carried back here. The worker is joined before
    // the rethrow because a destructor does not run for a throwing constructor, and a joinable
    // std::thread would call std::terminate.
    std::exception_ptr failure;
    RunInside([&] {
        try {
            EnterNamespace(m_ns);
            m_engine = std::make_unique<TestClient>(name, zolt::Status(), port);
            m_events.Attach(*m_engine);
        } catch (...) {
            failure = std::current_exception();
        }
    });
    if (failure) {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_quit = true;
        }
        m_changed.notify_all();
        m_thread.join();
        std::rethrow_exception(failure);
    }
}

EnginePeer::~EnginePeer() {
    if (m_engine && m_engine->IsConnected()) {
        m_engine->Disconnect();
    }
    // The reset queues behind any running Connect, so the engine is destroyed on its own thread
    // only after Connect has returned.
    Post([this] { m_engine.reset(); });
    if (!WaitIdle(kShutdownLimit)) {
        // A loop that ignores Disconnect would hang the test run; end it loudly instead.
        std::fprintf(stderr, "engine in %s did not stop within %lld s\n", m_ns.c_str(),
                     static_cast<long long>(kShutdownLimit.count()));
        std::abort();
    }
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_quit = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

bool EnginePeer::Stop(std::chrono::milliseconds timeout) {
    m_engine->Disconnect();
    return WaitIdle(timeout);
}

std::vector<zolt::HostId> EnginePeer::Listed() {
    std::vector<zolt::HostId> hosts;
    for (const auto& entry : m_engine->hostList()) {
        hosts.push_back(entry.first);
    }
    return hosts;
}

void EnginePeer::StartConnect() {
    Post([this] {
        const bool result = m_engine->Connect();
        std::lock_guard<std::mutex> lock(m_lock);
        // Results are appended in the order the calls return. For example, a true call and then a
        // false one give "10".
        m_results += result ? '1' : '0';
    });
}

bool EnginePeer::WaitIdle(std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(m_lock);
    // This returns true at once if nothing is pending. It returns false only if tasks are still
    // pending when the timeout ends.
    return m_changed.wait_for(lock, timeout, [this] { return m_pending == 0; });
}

std::string EnginePeer::ConnectResults() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_results;
}

void EnginePeer::RunInside(const std::function<void()>& work) {
    Post(work);
    // This waits for every queued task, not just this one.
    if (!WaitIdle(kShutdownLimit)) {
        throw std::runtime_error("the peer thread in " + m_ns + " is busy");
    }
}

void EnginePeer::Post(std::function<void()> task) {
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_tasks.push_back(std::move(task));
        ++m_pending;
    }
    m_changed.notify_all();
}

void EnginePeer::Run() {
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock<std::mutex> lock(m_lock);
            m_changed.wait(lock, [this] { return m_quit || !m_tasks.empty(); });
            // The thread leaves only when the queue is empty, so tasks posted before m_quit still
            // run.
            if (m_tasks.empty()) {
                return;
            }
            task = std::move(m_tasks.front());
            m_tasks.pop_front();
        }
        // The task runs unlocked because StartConnect's task takes m_lock itself.
        task();
        {
            std::lock_guard<std::mutex> lock(m_lock);
            --m_pending;
        }
        m_changed.notify_all();
    }
}
