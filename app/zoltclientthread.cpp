/*
 * Runs the engine's Connect, which blocks in its receive loop, on a joinable worker thread, then
 * sets an ended flag under a mutex and signals a condition variable, so the GUI thread can poll
 * HasEnded or wait with a timeout before joining.
 */
#include "zoltclientthread.h"

#include <wx/log.h>

#include <pthread.h>

#include "zoltclient.h"

namespace vemba {

ZoltClientThread::ZoltClientThread(ZoltClient& client)
    : wxThread(wxTHREAD_JOINABLE), m_client(client), m_ended(false) {}

bool ZoltClientThread::HasEnded() {
    std::lock_guard<std::mutex> lock(m_endLock);
    return m_ended;
}

bool ZoltClientThread::WaitForEnd(std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(m_endLock);
    return m_endCv.wait_for(lock, timeout, [this] { return m_ended; });
}

wxThread::ExitCode ZoltClientThread::Entry() {
    // Named so that the worker can be told apart in ps, gdb and the tests.
    pthread_setname_np(pthread_self(), "zolt-client");
    if (!m_client.zolt::Client::Connect()) {
        wxLogError("Can't connect to network!");
    }
    markEnded();
    return 0;
}

void ZoltClientThread::markEnded() {
    {
        // Set under the lock, so no waiter checking the predicate misses it.
        std::lock_guard<std::mutex> lock(m_endLock);
        m_ended = true;
    }
    m_endCv.notify_all();
}

}  // namespace vemba
