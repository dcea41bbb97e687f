#pragma once

#include <wx/msgout.h>
#include <wx/string.h>

#include <chrono>
#include <functional>
#include <thread>

#include "uniquefd.h"

namespace vemba {

// Lets a second start of the program bring the running one's main window to the front: a
// UNIX stream socket at a path (not in the abstract namespace, which each network namespace
// has its own of) that takes the one request "raise\n" from the same user and hands it to
// the GUI thread. A thread of its own waits for it, so the GUI never waits for a client.
class InstanceRaiser {
public:
    // Listens at path, replacing a socket file that a crashed run left there: only the holder
    // of the single-instance lock may make one. raise runs on the GUI thread, through the
    // application's event queue, once for each request. Problems go to report (used only
    // here); without the socket the program runs on, just not raised by a second start.
    InstanceRaiser(const wxString& path, std::function<void()> raise, wxMessageOutput& report);
    // Stops listening and removes the socket file.
    ~InstanceRaiser();
    InstanceRaiser(const InstanceRaiser&) = delete;
    InstanceRaiser& operator=(const InstanceRaiser&) = delete;

    bool Listening() const { return m_listener.Get() >= 0; }

private:
    bool listen(wxMessageOutput& report);
    void serve();
    void answer(int client);

    const wxString m_path;
    const std::function<void()> m_raise;  // only read after construction: copied to the queue
    UniqueFd m_listener;
    UniqueFd m_stop;       // an eventfd, readable once the destructor wants the thread gone
    std::thread m_thread;  // runs serve(); joined by the destructor
};

// The raise socket's path: beside the lock file lockName in lockDirectory.
wxString RaiseSocketPath(const wxString& lockDirectory, const wxString& lockName);

// Asks the program listening at path to raise its main window; waits at most timeout for it
// to take the request. False when none took it (none listens, or it did not answer in time).
bool AskToRaise(const wxString& path, std::chrono::milliseconds timeout);

}  // namespace vemba
