/*
 * Queues jobs posted from any thread for one consumer, which takes all of them at once. Post,
 * Hold, Release and Stop change the shared state under m_lock and notify only after releasing it.
 * Wait sleeps until ready() holds or its deadline passes, then swaps out the whole queue together
 * with the stop flag and the drain deadline.
 */
#include "historymailbox.h"

#include "zolt/mutexlock.h"

namespace vemba {

namespace {

// The mailbox's lock as std::condition_variable_any takes it: released while it waits, held
// again when it returns, which is all the thread-safety analysis needs to know.
class WaitingLock {
public:
    explicit WaitingLock(zolt::Mutex& mutex) : m_mutex(mutex) {}
    void lock() NO_THREAD_SAFETY_ANALYSIS { m_mutex.Lock(); }
    void unlock() NO_THREAD_SAFETY_ANALYSIS { m_mutex.Unlock(); }

private:
    zolt::Mutex& m_mutex;
};

}  // namespace

bool HistoryMailbox::Post(Job job) {
    bool wake;
    {
        zolt::MutexLock lock(&m_lock);
        if (m_stop) return false;
        m_jobs.push_back(std::move(job));
        // Only the post that makes the queue non-empty while nothing holds it notifies: three
        // posts in a row notify once, as the waiter takes all three together.
        wake = m_holds == 0 && m_jobs.size() == 1;
    }
    if (wake) m_changed.notify_one();
    return true;
}

void HistoryMailbox::Hold() {
    zolt::MutexLock lock(&m_lock);
    ++m_holds;
}

void HistoryMailbox::Release() {
    bool wake;
    {
        zolt::MutexLock lock(&m_lock);
        --m_holds;
        wake = m_holds == 0 && !m_jobs.empty();
    }
    if (wake) m_changed.notify_one();
}

void HistoryMailbox::Stop(Clock::time_point drainUntil) {
    {
        zolt::MutexLock lock(&m_lock);
        m_stop = true;
        m_drainUntil = drainUntil;
    }
    m_changed.notify_one();
}

bool HistoryMailbox::ready() const {
    return (!m_jobs.empty() && m_holds == 0) || m_stop;
}

HistoryMailbox::Taken HistoryMailbox::Wait(std::optional<Clock::time_point> until) {
    zolt::MutexLock lock(&m_lock);
    WaitingLock waiting(m_lock);
    // Rechecked after each wake-up, since a notify may come spuriously or before the state is
    // ready.
    while (!ready()) {
        if (!until) {
            m_changed.wait(waiting);
        } else if (m_changed.wait_until(waiting, *until) == std::cv_status::timeout) {
            // On time-out whatever is queued is still taken, even when held back or empty.
            break;
        }
    }
    Taken taken;
    taken.jobs.swap(m_jobs);
    taken.stop = m_stop;
    taken.drainUntil = m_drainUntil;
    return taken;
}

}  // namespace vemba
