#pragma once

#include <atomic>
#include <deque>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "zolt/chatline.h"

#include "zolt/defs.h"
#include "zolt/mutex.h"
#include "zolt/rawpacket.h"
#include "zolt/threadannotations.h"
#include "zolt/wakeup.h"

namespace zolt {

// How other threads hand work to the engine's loop, which alone touches the socket: sends
// and chat lines wait here in order, with a stop request behind them, and the loop is woken through
// fd(). A run opens the mailbox and closes it at its end; while it is closed nothing is
// accepted, so no work can be left behind after a run.
class LoopMailbox {
public:
    // A chat line for the loop to cut into parts and send; the sender waits for the parts.
    struct LineJob {
        std::string Body;
        std::promise<std::vector<SentPart>> Parts;
    };

    // One datagram to send, or (with Line set and no Datagram) one chat line; the sender
    // may wait for the result.
    struct Request {
        std::unique_ptr<RawPacket> Datagram;
        HostId Host;  // 0: all peers
        std::promise<bool> Result;
        std::unique_ptr<LineJob> Line;
    };

    enum StopOutcome {
        NotRunning,        // no run to stop: the mailbox is closed
        StopRequested,     // the loop will stop after the work already handed in
        AlreadyRequested,  // an earlier request is still on its way
    };

    // Starts a run; false when one is already open.
    bool Open() EXCLUDES(m_lock);
    // The run is ending: nothing more is accepted, and a stop request counts as already
    // made, so that nobody reports the end of a run that is still finishing. Returns what
    // was still waiting.
    std::deque<Request> BeginClose() EXCLUDES(m_lock);
    // The run has ended: the next Open may start another.
    void Close() EXCLUDES(m_lock);
    // Hands in a request; false (and the request dropped) when no run accepts work.
    bool Post(Request request) EXCLUDES(m_lock);
    StopOutcome RequestStop() EXCLUDES(m_lock);

    // A run is open and no stop has been asked for.
    bool IsAccepting() const EXCLUDES(m_lock);
    // Cheap enough for the loop to ask between datagrams.
    bool IsStopRequested() const { return m_stopFlag.load(std::memory_order_acquire); }
    // Cheap check for the loop between datagrams.
    bool HasWork() const { return m_hasWork.load(std::memory_order_acquire); }
    std::deque<Request> TakeAll() EXCLUDES(m_lock);
    // Requests handed in and not yet taken.
    size_t Waiting() const EXCLUDES(m_lock);

    int fd() const { return m_wakeup.fd(); }
    // Forgets the wake-ups delivered so far; work and stop requests stay.
    void ClearWakeups() { m_wakeup.Clear(); }
    // Wakes the loop for a reason of the caller's own (new settings to apply).
    void Wake() { m_wakeup.Signal(); }

private:
    mutable Mutex m_lock;
    bool m_open GUARDED_BY(m_lock) = false;
    bool m_stop GUARDED_BY(m_lock) = false;
    std::deque<Request> m_requests GUARDED_BY(m_lock);
    std::atomic<bool> m_hasWork{false};   // requests waiting or a stop asked for
    std::atomic<bool> m_stopFlag{false};  // mirrors m_stop for readers without the lock
    Wakeup m_wakeup;
};

}  // namespace zolt
