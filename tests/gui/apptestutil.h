#pragma once

// Helpers of the application-core tests: capturing the error log, running the engine in a
// network namespace of its own, and finding the engine's worker thread.

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>
#include <wx/log.h>

#include <dirent.h>

#include <algorithm>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

namespace apptest {

// Collects what is logged while it exists, instead of showing it.
class LogCapture : public wxLog {
public:
    LogCapture() : m_previous(wxLog::SetActiveTarget(this)) {}
    ~LogCapture() override {
        wxLog::FlushActive();
        wxLog::SetActiveTarget(m_previous);
    }

    std::vector<wxString> Errors() {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_errors;
    }
    size_t Count(const wxString& text) {
        std::lock_guard<std::mutex> lock(m_lock);
        return std::count(m_errors.begin(), m_errors.end(), text);
    }

protected:
    void DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo&) override {
        if (level != wxLOG_Error) return;
        std::lock_guard<std::mutex> lock(m_lock);
        m_errors.push_back(msg);
    }

private:
    wxLog* m_previous;
    std::mutex m_lock;
    std::vector<wxString> m_errors;
};

// Moves the calling thread into a new, empty network namespace for one scope. Threads it
// starts meanwhile stay there: an engine connected from inside can bind its port but has
// no route anywhere, so nothing it sends can leave the machine. Needs root.
class IsolatedNetwork {
public:
    IsolatedNetwork() : m_home(open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC)) {
        m_ok = m_home >= 0 && unshare(CLONE_NEWNET) == 0;
    }
    ~IsolatedNetwork() {
        if (m_ok) setns(m_home, CLONE_NEWNET);
        if (m_home >= 0) close(m_home);
    }
    IsolatedNetwork(const IsolatedNetwork&) = delete;
    IsolatedNetwork& operator=(const IsolatedNetwork&) = delete;

    bool ok() const { return m_ok; }

private:
    int m_home;
    bool m_ok;
};

// Whether this process may create network namespaces.
inline bool CanIsolateNetwork() {
    return geteuid() == 0;
}

// Threads of this process that run the engine's loop (they name themselves "zolt-client").
inline int WorkerThreads() {
    int count = 0;
    DIR* tasks = opendir("/proc/self/task");
    if (!tasks) return -1;
    while (dirent* entry = readdir(tasks)) {
        if (entry->d_name[0] == '.') continue;
        std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
        std::string name;
        if (std::getline(comm, name) && name == "zolt-client") ++count;
    }
    closedir(tasks);
    return count;
}

}  // namespace apptest
