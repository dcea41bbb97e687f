/*
 * Times how quickly a program's main loop answers _NET_WM_PING, from a thread and X connection of
 * its own. The constructor interns the atoms, listens on the root window and then starts Run. Run
 * repeats one cycle: mark the ping as out, send it, wait for the answer with the same id, record a
 * sample, and sleep out the rest of the period. Readers copy the shared state under m_lock. Stop
 * sets the flag that every wait checks, and the destructor joins the thread before closing the
 * display.
 */
#include "stallwatch.h"

#include <X11/Xlib.h>
#include <poll.h>

#include <algorithm>
#include <stdexcept>

namespace {

// Windows may be gone by the time a ping reaches them; that error is expected.
int IgnoreErrors(Display*, XErrorEvent*) {
    return 0;
}

// Ping ids in the place of the timestamp, far from the server times a window manager uses.
const long kFirstId = 0x40000000;
// How often a wait for an answer looks whether it was stopped.
const int kStopCheckMs = 20;

}  // namespace

StallWatch::StallWatch(unsigned long window, std::chrono::milliseconds period)
    : m_window(window), m_period(period), m_display(XOpenDisplay(nullptr)) {
    if (m_display == nullptr) {
        throw std::runtime_error("cannot open the X display");
    }
    // Xlib keeps one error handler for the whole process, not one per connection.
    XSetErrorHandler(IgnoreErrors);
    m_protocols = XInternAtom(m_display, "WM_PROTOCOLS", False);
    m_ping = XInternAtom(m_display, "_NET_WM_PING", False);
    // The toolkit answers to the root window, to every client that listens there.
    XSelectInput(m_display, DefaultRootWindow(m_display), SubstructureNotifyMask);
    // The sync has the server apply the root selection before the first ping goes out.
    XSync(m_display, False);
    m_thread = std::thread(&StallWatch::Run, this);
}

StallWatch::~StallWatch() {
    Stop();
    m_thread.join();
    XCloseDisplay(m_display);
}

void StallWatch::Stop() {
    std::lock_guard<std::mutex> lock(m_lock);
    m_stop = true;
    m_stopped.notify_all();
}

std::vector<StallWatch::Sample> StallWatch::Samples() const {
    std::lock_guard<std::mutex> lock(m_lock);
    std::vector<Sample> samples = m_samples;
    if (m_out) {
        // The ping still out is reported with its age so far, so a stall shows while it lasts.
        samples.push_back(Sample{*m_out, Clock::now() - *m_out, false});
    }
    return samples;
}

StallWatch::Clock::duration StallWatch::Longest(Clock::time_point from) const {
    Clock::duration longest{};
    for (const Sample& sample : Samples()) {
        if (sample.sent >= from) {
            longest = std::max(longest, sample.roundTrip);
        }
    }
    return longest;
}

size_t StallWatch::Answered() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_samples.size();
}

void StallWatch::Run() {
    // Each ping gets a new id, so a late answer to an earlier ping does not match the one awaited.
    for (long id = kFirstId;; ++id) {
        const Clock::time_point sent = Clock::now();
        {
            std::lock_guard<std::mutex> lock(m_lock);
            if (m_stop) {
                return;
            }
            // Set before sending, so that Samples times the wait from this moment.
            m_out = sent;
        }
        SendPing(id);
        if (!AwaitAnswer(id)) {
            return;
        }
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_samples.push_back(Sample{sent, Clock::now() - sent, true});
            m_out.reset();
        }
        // The period counts from the send. With 500 ms and a 120 ms round trip, the pause is about
        // 380 ms. A round trip longer than the period sends the next ping at once.
        PauseUntil(sent + m_period);
    }
}

void StallWatch::SendPing(long id) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = m_window;
    event.xclient.message_type = m_protocols;
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(m_ping);
    event.xclient.data.l[1] = id;
    event.xclient.data.l[2] = static_cast<long>(m_window);
    XSendEvent(m_display, m_window, False, NoEventMask, &event);
    XFlush(m_display);
}

bool StallWatch::AwaitAnswer(long id) {
    for (;;) {
        // Xlib's queue is emptied first, because poll sees only the socket. Events other than the
        // awaited answer are dropped.
        while (XPending(m_display) > 0) {
            XEvent event;
            XNextEvent(m_display, &event);
            if (event.type == ClientMessage && event.xclient.message_type == m_protocols &&
                event.xclient.data.l[0] == static_cast<long>(m_ping) &&
                event.xclient.data.l[1] == id) {
                return true;
            }
        }
        {
            std::lock_guard<std::mutex> lock(m_lock);
            if (m_stop) {
                return false;
            }
        }
        pollfd fd{ConnectionNumber(m_display), POLLIN, 0};
        // The wait is bounded so that a Stop is seen within 20 ms even when no answer comes.
        poll(&fd, 1, kStopCheckMs);
    }
}

void StallWatch::PauseUntil(Clock::time_point when) {
    std::unique_lock<std::mutex> lock(m_lock);
    // The predicate keeps spurious wakeups from ending the pause early. Stop's notify ends it at
    // once.
    m_stopped.wait_until(lock, when, [this] { return m_stop; });
}
