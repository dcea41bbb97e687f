#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "historyline.h"
#include "historymailbox.h"
#include "historyworker.h"

namespace vemba {

// The chat history on a thread of its own, so that whoever records never waits for the disk.
// Record, SetState and Clear return at once; the thread commits them in batches, and while
// the store fails it keeps them in memory and tries again, so that nothing is lost while the
// program runs (HistoryWorker). Reads answer through a callback. Callbacks run on the
// history's thread: a caller that needs them on its own thread passes them on. One thread
// records (ids are its to give); any may read.
class HistoryWriter {
public:
    using Clock = HistoryWorker::Clock;
    using Options = HistoryWorker::Options;
    using Reports = HistoryWorker::Reports;
    using Unsaved = HistoryWorker::Unsaved;

    // What Shutdown is given when the writer just goes out of scope.
    static constexpr Clock::duration DrainTime = std::chrono::seconds(1);

    // Starts the thread, which opens the store at path before anything else (the opening and
    // the integrity check run there) and tells reports.opened how that went.
    HistoryWriter(std::string path, Reports reports, Options options = Options());
    // Shutdown(DrainTime), unless that was done.
    ~HistoryWriter();
    HistoryWriter(const HistoryWriter&) = delete;
    HistoryWriter& operator=(const HistoryWriter&) = delete;

    // The id that names the line in SetState; 0 (nothing kept) for a state outside
    // HistoryLine::State. line.id is not read.
    int64_t Record(HistoryLine line);
    // For a line recorded as outgoing (its delivery mark); other lines keep their state.
    void SetState(int64_t id, int state);
    void Clear(std::string peer);
    // The last count lines with peer, oldest first, as they are once everything handed in
    // before is stored; lines not stored yet have id 0. Every read is answered, with no lines
    // when the store could not be opened.
    void Recent(std::string peer, size_t count,
                std::function<void(std::vector<HistoryLine>)> answer);

    // Jobs handed in while a Batch lives wake the thread once, when it ends.
    class Batch {
    public:
        explicit Batch(HistoryWriter& writer) : m_mailbox(writer.m_mailbox) { m_mailbox.Hold(); }
        ~Batch() { m_mailbox.Release(); }
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;

    private:
        HistoryMailbox& m_mailbox;
    };

    // Takes no more jobs, answers the reads handed in, writes what waits for at most drain
    // (plus one batch's wait for a lock), and ends the thread; what could not be stored.
    Unsaved Shutdown(Clock::duration drain);

private:
    void run(std::string path, Reports reports, Options options);
    static void drain(HistoryWorker& worker, Clock::time_point until);

    HistoryMailbox m_mailbox;
    std::atomic<int64_t> m_lastId{0};
    Unsaved m_unsaved;     // set by the thread as it ends, read once it has been joined
    std::thread m_thread;  // declared last: it starts once everything it uses is made
};

}  // namespace vemba
