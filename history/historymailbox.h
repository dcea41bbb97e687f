#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "historyline.h"
#include "pendingwrites.h"
#include "zolt/mutex.h"
#include "zolt/threadannotations.h"

namespace vemba {

// The jobs for the history's thread, in the order they were handed in, and the request to
// stop. Any thread may post; the history's thread waits here and takes all jobs at once.
class HistoryMailbox {
public:
    using Clock = std::chrono::steady_clock;

    // The last count lines with peer, handed to answer on the history's thread.
    struct Read {
        std::string peer;
        size_t count;
        std::function<void(std::vector<HistoryLine>)> answer;
    };
    using Job = std::variant<PendingWrites::Write, Read>;

    struct Taken {
        std::deque<Job> jobs;
        bool stop = false;
        Clock::time_point drainUntil;  // with stop: when to give up what cannot be written
    };

    // Hands in a job and wakes the thread; false (the job dropped) once a stop was asked for.
    bool Post(Job job) EXCLUDES(m_lock);
    // While held, posting wakes nobody: a burst of jobs costs one wake-up, at the last Release.
    void Hold() EXCLUDES(m_lock);
    void Release() EXCLUDES(m_lock);
    // The thread is to take what is left, write it by drainUntil if it can, and end.
    void Stop(Clock::time_point drainUntil) EXCLUDES(m_lock);

    // Waits until there are jobs (and nobody holds them back), a stop was asked for, or until
    // has come (none: no limit), and takes all jobs.
    Taken Wait(std::optional<Clock::time_point> until) EXCLUDES(m_lock);

private:
    bool ready() const REQUIRES(m_lock);

    zolt::Mutex m_lock;
    std::condition_variable_any m_changed;
    std::deque<Job> m_jobs GUARDED_BY(m_lock);
    int m_holds GUARDED_BY(m_lock) = 0;
    bool m_stop GUARDED_BY(m_lock) = false;
    Clock::time_point m_drainUntil GUARDED_BY(m_lock);
};

}  // namespace vemba
