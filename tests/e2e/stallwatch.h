#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

struct _XDisplay;

// How long a program's main loop keeps its user waiting, watched from outside: every period
// a _NET_WM_PING goes to one of the program's top-level windows, as a window manager sends
// one to tell a hung program, and the toolkit's answer (sent to the root window) is timed.
// One ping is out at a time, so a stalled loop shows as one long round trip. Runs on a
// thread and an X connection of its own.
class StallWatch {
public:
    using Clock = std::chrono::steady_clock;
    struct Sample {
        Clock::time_point sent;
        Clock::duration roundTrip;  // of the ping still out: its age so far
        bool answered;
    };

    // Throws std::runtime_error when the display cannot be opened.
    StallWatch(unsigned long window, std::chrono::milliseconds period);
    ~StallWatch();

    StallWatch(const StallWatch&) = delete;
    StallWatch& operator=(const StallWatch&) = delete;

    // Stops pinging; the samples stay.
    void Stop();
    // Every ping so far, the one still out last.
    std::vector<Sample> Samples() const;
    // The longest round trip of the pings sent at or after from (the one still out counts
    // with its age); zero when none was sent.
    Clock::duration Longest(Clock::time_point from = {}) const;
    // Pings answered so far.
    size_t Answered() const;

private:
    void Run();
    void SendPing(long id);
    // Waits for the answer to ping id; false when stopped first.
    bool AwaitAnswer(long id);
    // Sleeps until when unless stopped first.
    void PauseUntil(Clock::time_point when);

    const unsigned long m_window;
    const std::chrono::milliseconds m_period;
    _XDisplay* m_display;
    unsigned long m_protocols = 0;  // the atoms WM_PROTOCOLS and _NET_WM_PING
    unsigned long m_ping = 0;

    mutable std::mutex m_lock;  // guards what follows
    std::condition_variable m_stopped;
    bool m_stop = false;
    std::vector<Sample> m_samples;
    std::optional<Clock::time_point> m_out;  // when the ping still out was sent
    std::thread m_thread;                    // last: starts once everything above is ready
};
