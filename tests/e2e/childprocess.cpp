/*
 * Starts one program as a child process and tracks it until it has been reaped. The constructor
 * does everything that allocates before fork, because the child may only make async-signal-safe
 * calls until execve. That includes the resolved path, the merged environment, the pointer arrays
 * and the descriptors. ExecChild then enters the namespace, rewires the standard descriptors and
 * executes the program. Wait polls waitpid and caches the decoded status in m_status; Running,
 * Signal and Stop all go through Wait, so the child is reaped at most once. Run combines these
 * steps for a command whose output is collected against a single deadline.
 */
#include "childprocess.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// Our environment with the given entries added or replaced, as execve wants it.
std::vector<std::string> MergedEnvironment(const std::vector<std::string>& extra) {
    // Keyed by name, so a later entry replaces an earlier one; an entry with no '=' is keyed by
    // its whole text. The map also leaves the result sorted by name.
    std::map<std::string, std::string> entries;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        entries[entry.substr(0, entry.find('='))] = entry;
    }
    for (const std::string& entry : extra) {
        entries[entry.substr(0, entry.find('='))] = entry;
    }
    std::vector<std::string> merged;
    for (const auto& [name, entry] : entries) {
        merged.push_back(entry);
    }
    return merged;
}

// The pointers refer into strings, which must outlive them and stay unchanged. The trailing
// nullptr ends the array, as execve requires.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (std::string& s : strings) {
        pointers.push_back(s.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

int DecodeStatus(int status) {
    if (WIFEXITED(status)) {
        return WEXITSTATUS(status);
    }
    // A death by signal is reported the way a shell reports it; for example, SIGKILL (9) gives
    // 137.
    return 128 + WTERMSIG(status);
}

// Only async-signal-safe calls between fork and exec: the parent may run other threads.
[[noreturn]] void ExecChild(int netnsFd, int in, int out, int err, char** argv, char** envp,
                            pid_t parent) {
    // If the parent died before prctl, the child has already been reparented and the death signal
    // would never come. For that reason getppid is compared with the pid recorded before fork.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) {
        // 126 marks a failure during setup; the 127 below marks a failure of execve itself.
        _exit(126);
    }
    if (netnsFd >= 0 && setns(netnsFd, CLONE_NEWNET) != 0) {
        _exit(126);
    }
    // Descriptors made by dup2 do not carry O_CLOEXEC, so these three survive execve while the
    // originals are closed.
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    // Our own descriptors (pipe ends, sockets of the test) must not leak into the child.
    for (int fd = 3; fd < 1024; ++fd) {
        close(fd);
    }
    execve(argv[0], argv, envp);
    _exit(127);
}

std::string ResolveProgram(const std::string& name) {
    if (name.find('/') != std::string::npos) {
        return name;
    }
    const char* path = std::getenv("PATH");
    std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
    size_t start = 0;
    // The <= lets a trailing ':' still yield a final empty entry. This search is needed because
    // execve does not search PATH itself.
    while (start <= dirs.size()) {
        const size_t end = dirs.find(':', start);
        const std::string dir = dirs.substr(start, end == std::string::npos ? end : end - start);
        const std::string candidate = dir + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
    // When nothing is found, execve is tried on the bare name and the child exits with 127.
    return name;
}

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const Options& options) {
    std::vector<std::string> args = argv;
    // Resolved here in the parent, because searching PATH allocates.
    args[0] = ResolveProgram(args[0]);
    std::vector<std::string> env = MergedEnvironment(options.env);
    std::vector<char*> argp = Pointers(args);
    std::vector<char*> envp = Pointers(env);

    int netnsFd = -1;
    if (!options.netns.empty()) {
        const std::string path = "/var/run/netns/" + options.netns;
        netnsFd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (netnsFd < 0) {
            throw std::runtime_error("cannot open " + path);
        }
    }
    const std::string output = options.output.empty() ? "/dev/null" : options.output;
    // O_APPEND stops several children that share one output file from overwriting each other's
    // lines.
    const int outFd = open(output.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    int inPipe[2] = {-1, -1};
    int outPipe[2] = {-1, -1};
    if (options.pipes && (pipe2(inPipe, O_CLOEXEC) != 0 || pipe2(outPipe, O_CLOEXEC) != 0)) {
        throw std::runtime_error("pipe failed");
    }
    const int nullFd = open("/dev/null", O_RDONLY | O_CLOEXEC);
    const pid_t parent = getpid();

    m_pid = fork();
    if (m_pid == 0) {
        ExecChild(netnsFd, options.pipes ? inPipe[0] : nullFd, options.pipes ? outPipe[1] : outFd,
                  outFd, argp.data(), envp.data(), parent);
    }
    // Saved at once, because the close calls below can change errno.
    const int forkErrno = errno;
    // The parent drops the child's ends of the pipes. Otherwise its own copy of outPipe[1] would
    // keep the pipe open, and reads of m_stdout would never see end of file.
    for (int fd : {netnsFd, outFd, nullFd, inPipe[0], outPipe[1]}) {
        if (fd >= 0) {
            close(fd);
        }
    }
    // Both stay -1 without pipes, since the arrays start at -1.
    m_stdin = inPipe[1];
    m_stdout = outPipe[0];
    if (m_pid < 0) {
        throw std::runtime_error(std::string("fork failed: ") + std::strerror(forkErrno));
    }
}

ChildProcess::~ChildProcess() {
    // Stops the child before closing this side's ends of the pipes.
    Stop();
    CloseStdin();
    if (m_stdout >= 0) {
        close(m_stdout);
    }
}

std::optional<int> ChildProcess::Wait(std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    // Once the status is cached, waitpid is not called again: the pid has already been reaped and
    // could now belong to another process.
    while (!m_status) {
        int status = 0;
        const pid_t result = waitpid(m_pid, &status, WNOHANG);
        if (result == m_pid) {
            m_status = DecodeStatus(status);
            break;
        }
        // A waitpid error such as ECHILD ends the wait without a status. A zero timeout makes
        // exactly one check.
        if (result < 0 || Clock::now() >= deadline) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return m_status;
}

bool ChildProcess::Running() {
    return !Wait(std::chrono::milliseconds(0));
}

void ChildProcess::Signal(int signal) {
    // Signals only a child not yet reaped, so the signal never goes to a reused pid.
    if (Running()) {
        kill(m_pid, signal);
    }
}

void ChildProcess::Stop(std::chrono::milliseconds grace) {
    if (m_pid <= 0 || !Running()) {
        return;
    }
    kill(m_pid, SIGTERM);
    if (!Wait(grace)) {
        kill(m_pid, SIGKILL);
        // After SIGKILL, waits up to five more seconds to reap the child.
        Wait(std::chrono::milliseconds(5000));
    }
}

void ChildProcess::CloseStdin() {
    if (m_stdin >= 0) {
        close(m_stdin);
        m_stdin = -1;
    }
}

ChildProcess::Result ChildProcess::Run(const std::vector<std::string>& argv,
                                       std::chrono::milliseconds timeout,
                                       const std::string& stdinText) {
    Options options;
    options.pipes = true;
    ChildProcess child(argv, options);
    if (!stdinText.empty()) {
        const ssize_t written = write(child.m_stdin, stdinText.data(), stdinText.size());
        (void)written;
    }
    // Closing stdin gives the child end of file on its input.
    child.CloseStdin();
    Result result;
    const auto deadline = Clock::now() + timeout;
    char buffer[4096];
    // Reads until end of file, a poll that times out or fails, or the deadline.
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            break;
        }
        pollfd pfd{child.m_stdout, POLLIN, 0};
        if (poll(&pfd, 1, static_cast<int>(left.count())) <= 0) {
            break;
        }
        const ssize_t n = read(child.m_stdout, buffer, sizeof buffer);
        if (n <= 0) {
            break;
        }
        result.out.append(buffer, static_cast<size_t>(n));
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    // For example, with a timeout of 10000 ms and reading done after 9990 ms, 10 ms remain for the
    // exit. If the child has not ended by then, status is -1 and the destructor stops it.
    const std::optional<int> status = child.Wait(std::max(left, std::chrono::milliseconds(0)));
    result.status = status ? *status : -1;
    return result;
}
