#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "historymailbox.h"
#include "historystore.h"
#include "pendingwrites.h"

namespace vemba {

// What the history's thread does, one call at a time: opens the store, takes the jobs handed
// in, commits the writes in batches bounded by count and time, and while the store fails
// keeps them in memory and tries again after a pause that grows. Reads are answered as if
// every write handed in before them were stored. The first failure and the recovery after it
// are told once each. Made and used by that thread alone (HistoryWriter's).
class HistoryWorker {
public:
    using Clock = std::chrono::steady_clock;

    struct Options {
        // A batch holds at most batchWrites writes, and none is begun once batchTime has
        // passed since its first: a read waits for one batch at most.
        size_t batchWrites = 1000;
        Clock::duration batchTime = std::chrono::milliseconds(100);
        // After a failed batch the next try waits firstRetry, twice as long after each further
        // failure, lastRetry at most.
        Clock::duration firstRetry = std::chrono::milliseconds(100);
        Clock::duration lastRetry = std::chrono::seconds(2);
        // Writes kept in memory at most; lines beyond are counted, and told with the recovery
        // (or, when the store did not fail but fell behind, once it has caught up).
        size_t maxWaiting = 100000;
        // How long one batch waits for another program that holds the file's write lock: the
        // thread must stay free to answer reads and to stop.
        int busyMs = 200;
    };

    // Sentences for the user, told on the history's thread.
    struct Reports {
        std::function<void(const std::string& error)> opened;  // empty: the store is open
        std::function<void(const std::string& text)> problem;  // a failure, then the recovery
    };

    // What was handed in and is not in the store.
    struct Unsaved {
        size_t lines = 0;
        std::string error;  // why, when lines > 0
    };

    HistoryWorker(std::string path, Reports reports, Options options);

    // Opens the store; without it no write is kept and reads find nothing.
    void Open();
    void Take(HistoryMailbox::Job job);
    // Commits one batch when writes wait and no pause after a failure is running.
    void WriteIfDue(Clock::time_point now);
    // When WriteIfDue has something to do; none while nothing waits.
    std::optional<Clock::time_point> NextWrite() const;
    Unsaved Left() const;

private:
    void add(PendingWrites::Write write);
    void answer(const HistoryMailbox::Read& read);
    bool writeBatch();
    void failed(Clock::time_point now);
    void recovered();

    const std::string m_path;
    const Reports m_reports;
    const Options m_options;
    HistoryStore m_store;
    bool m_opened = false;  // Open succeeded: writes are kept
    PendingWrites m_pending;
    bool m_failing = false;  // since the last failed batch, told once
    Clock::duration m_pause{};
    Clock::time_point m_nextTry;
    size_t m_linesNotKept = 0;  // lines beyond maxWaiting, not told yet
};

}  // namespace vemba
