#pragma once

#include <wx/thread.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace vemba {

class ZoltClient;

// The worker thread that runs the engine's receive loop. Joinable: the bridge waits for it
// and then deletes it.
class ZoltClientThread : public wxThread {
public:
    explicit ZoltClientThread(ZoltClient& client);

    // True once Entry() has finished; the thread is then about to end and can be joined.
    bool HasEnded();
    // Waits at most timeout for the end of Entry(); true when it has ended.
    bool WaitForEnd(std::chrono::milliseconds timeout);

protected:
    ExitCode Entry() override;

private:
    void markEnded();

    ZoltClient& m_client;
    std::mutex m_endLock;             // guards m_ended between the worker and the GUI thread
    std::condition_variable m_endCv;  // signalled when m_ended turns true
    bool m_ended;
};

}  // namespace vemba
