#pragma once

#include <atomic>
#include <cassert>
#include <thread>

#include "zolt/threadannotations.h"

namespace zolt {

// The engine's loop as a capability for clang's thread-safety analysis: state that only the
// loop may touch is GUARDED_BY it, and the loop's steps REQUIRE it. A run Enters it on the
// thread that runs the loop and Leaves it at the run's end; code that may run on any thread
// asks IsCurrent and, on the loop's own thread, AssertHeld before it touches that state.
class CAPABILITY("loop thread") LoopThread {
public:
    LoopThread() = default;
    LoopThread(const LoopThread&) = delete;
    LoopThread& operator=(const LoopThread&) = delete;

    // The calling thread becomes the loop's.
    void Enter() ACQUIRE() { m_id = std::this_thread::get_id(); }
    void Leave() RELEASE() { m_id = std::thread::id(); }
    bool IsCurrent() const { return m_id.load() == std::this_thread::get_id(); }
    // Stops the program when called from any other thread than the loop's.
    void AssertHeld() const ASSERT_CAPABILITY(this) { assert(IsCurrent()); }

private:
    std::atomic<std::thread::id> m_id{std::thread::id()};
};

// Makes the calling thread the loop's for a scope: for code that drives the loop's steps by
// hand, without a run.
class SCOPED_CAPABILITY LoopScope {
public:
    explicit LoopScope(LoopThread& loop) ACQUIRE(loop) : m_loop(loop) { m_loop.Enter(); }
    ~LoopScope() RELEASE() { m_loop.Leave(); }
    LoopScope(const LoopScope&) = delete;
    LoopScope& operator=(const LoopScope&) = delete;

private:
    LoopThread& m_loop;
};

}  // namespace zolt
