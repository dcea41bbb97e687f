/*
 * Queues Diagnostics replies from other threads for the loop under one mutex. Post accepts only
 * while open, and TakeAll and Close swap the queue out whole. An atomic flag mirrors whether
 * anything waits, so HasWaiting needs no lock.
 */
#include "diagnosticsdesk.h"

#include "zolt/mutexlock.h"

namespace zolt {

void DiagnosticsDesk::Open() {
    MutexLock lock(&m_lock);
    m_open = true;
}

std::vector<DiagnosticsDesk::Reply> DiagnosticsDesk::Close() {
    MutexLock lock(&m_lock);
    m_open = false;
    m_hasWaiting.store(false, std::memory_order_release);
    std::vector<Reply> left;
    left.swap(m_waiting);
    return left;
}

bool DiagnosticsDesk::Post(Reply reply) {
    MutexLock lock(&m_lock);
    if (!m_open) {
        return false;
    }
    m_waiting.push_back(std::move(reply));
    m_hasWaiting.store(true, std::memory_order_release);
    return true;
}

std::vector<DiagnosticsDesk::Reply> DiagnosticsDesk::TakeAll() {
    MutexLock lock(&m_lock);
    // Cleared under the lock before the swap; a Post after the unlock sets it again, so no reply
    // goes unseen.
    m_hasWaiting.store(false, std::memory_order_release);
    std::vector<Reply> taken;
    taken.swap(m_waiting);
    return taken;
}

}  // namespace zolt
