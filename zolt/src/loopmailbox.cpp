/*
 * Keeps the run's open and stop state and the request queue under one mutex, and mirrors the stop
 * request and pending work into atomics that the loop reads without the lock. Open starts a run,
 * BeginClose stops intake and hands back what was left, and Close lets the next Open succeed.
 */
#include "loopmailbox.h"

#include "zolt/mutexlock.h"

namespace zolt {

bool LoopMailbox::Open() {
    MutexLock lock(&m_lock);
    if (m_open) {
        return false;
    }
    m_open = true;
    m_stop = false;
    m_stopFlag.store(false, std::memory_order_release);
    return true;
}

std::deque<LoopMailbox::Request> LoopMailbox::BeginClose() {
    MutexLock lock(&m_lock);
    m_stop = true;
    m_stopFlag.store(true, std::memory_order_release);
    std::deque<Request> left;
    left.swap(m_requests);
    return left;
}

void LoopMailbox::Close() {
    MutexLock lock(&m_lock);
    m_open = false;
    m_stop = false;
    m_stopFlag.store(false, std::memory_order_release);
    m_hasWork.store(false, std::memory_order_release);
}

bool LoopMailbox::Post(Request request) {
    {
        MutexLock lock(&m_lock);
        if (!m_open || m_stop) {
            return false;
        }
        m_requests.push_back(std::move(request));
        m_hasWork.store(true, std::memory_order_release);
    }
    // Signalled after the lock is released, so the woken loop does not block on it.
    m_wakeup.Signal();
    return true;
}

LoopMailbox::StopOutcome LoopMailbox::RequestStop() {
    {
        MutexLock lock(&m_lock);
        if (!m_open) {
            return NotRunning;
        }
        if (m_stop) {
            return AlreadyRequested;
        }
        m_stop = true;
        m_stopFlag.store(true, std::memory_order_release);
        // A stop also sets m_hasWork, so the loop's HasWork check sees it even with no requests
        // waiting.
        m_hasWork.store(true, std::memory_order_release);
    }
    m_wakeup.Signal();
    return StopRequested;
}

bool LoopMailbox::IsAccepting() const {
    MutexLock lock(&m_lock);
    return m_open && !m_stop;
}

std::deque<LoopMailbox::Request> LoopMailbox::TakeAll() {
    MutexLock lock(&m_lock);
    // Taking the requests clears m_hasWork unless a stop is pending, which must stay visible to
    // HasWork.
    m_hasWork.store(m_stop, std::memory_order_release);
    std::deque<Request> taken;
    taken.swap(m_requests);
    return taken;
}

size_t LoopMailbox::Waiting() const {
    MutexLock lock(&m_lock);
    return m_requests.size();
}

}  // namespace zolt
