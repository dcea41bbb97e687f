#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

// One child process, optionally inside a network namespace, killed with SIGKILL if this
// process dies first (so that nothing outlives a crashed or killed test). The destructor
// stops a child that still runs: SIGTERM, then SIGKILL after a grace period.
class ChildProcess {
public:
    struct Options {
        std::string netns;             // empty: the caller's network namespace
        std::vector<std::string> env;  // NAME=value entries added to (or replacing) ours
        std::string output;            // file for stdout and stderr; empty: /dev/null
        bool pipes = false;            // stdin and stdout as pipes to us (stderr: output)
    };

    struct Result {
        int status = -1;  // exit status, 128 + signal number, or -1 when it timed out
        std::string out;  // standard output
    };

    // Throws std::runtime_error when the process cannot be started.
    ChildProcess(const std::vector<std::string>& argv, const Options& options);
    ~ChildProcess();

    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t Pid() const { return m_pid; }
    // Exit status (or 128 + signal) once the process has ended within timeout.
    std::optional<int> Wait(std::chrono::milliseconds timeout);
    bool Running();
    void Signal(int signal);
    // Ends the process (SIGTERM, then SIGKILL after grace) and reaps it.
    void Stop(std::chrono::milliseconds grace = std::chrono::milliseconds(3000));

    // Our ends of the pipes, -1 without Options::pipes.
    int StdinFd() const { return m_stdin; }
    int StdoutFd() const { return m_stdout; }
    void CloseStdin();

    // Runs a command to its end (killed after timeout) and collects its standard output.
    static Result Run(const std::vector<std::string>& argv,
                      std::chrono::milliseconds timeout = std::chrono::milliseconds(10000),
                      const std::string& stdinText = "");

private:
    pid_t m_pid = -1;
    std::optional<int> m_status;
    int m_stdin = -1;
    int m_stdout = -1;
};
