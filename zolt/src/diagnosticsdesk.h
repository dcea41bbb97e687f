#pragma once

#include <atomic>
#include <future>
#include <memory>
#include <vector>

#include "zolt/diagnostics.h"
#include "zolt/mutex.h"
#include "zolt/threadannotations.h"

namespace zolt {

// Where other threads ask the engine's loop for a Diagnostics snapshot: a request waits
// here until the loop fills it in. Shared ownership of each reply: a caller that stopped
// waiting leaves the loop a reply to fill that nobody reads. Open while a run is open;
// a closed desk refuses requests, so none is left unanswered after a run.
class DiagnosticsDesk {
public:
    using Reply = std::shared_ptr<std::promise<Diagnostics>>;

    void Open() EXCLUDES(m_lock);
    // Closes the desk and returns the replies still waiting.
    std::vector<Reply> Close() EXCLUDES(m_lock);
    // False when the desk is closed.
    bool Post(Reply reply) EXCLUDES(m_lock);
    // Cheap enough for the loop to ask between datagrams.
    bool HasWaiting() const { return m_hasWaiting.load(std::memory_order_acquire); }
    std::vector<Reply> TakeAll() EXCLUDES(m_lock);

private:
    mutable Mutex m_lock;
    bool m_open GUARDED_BY(m_lock) = false;
    std::vector<Reply> m_waiting GUARDED_BY(m_lock);
    std::atomic<bool> m_hasWaiting{false};
};

}  // namespace zolt
