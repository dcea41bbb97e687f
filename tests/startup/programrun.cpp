/*
 * Runs a program as a child process for the startup tests and collects what it did. RunProgram
 * forks, points the child's standard output and error at files in a temporary folder and its
 * standard input at /dev/null, then executes argv[0] with only the given environment. The parent
 * polls until the child ends or the timeout passes, then reads both files back.
 * EnvironmentWithoutDisplay supplies a copy of this process's environment for it with the display
 * variables dropped.
 */
#include "programrun.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "tempdir.h"

extern char** environ;

namespace {

std::string ReadFile(const std::string& path) {
    std::ifstream file(path);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// Gives execve its null-terminated array; the pointers point into texts, so texts must outlive
// them and must not be resized meanwhile.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (std::string& text : texts) {
        pointers.push_back(text.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

int Status(int wstatus) {
    // A death by signal maps to 128 plus the signal number, as shells report it: SIGKILL (9) gives
    // 137.
    return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
}

}  // namespace

ProgramRun RunProgram(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                      std::chrono::milliseconds timeout) {
    TempDir outputs("run");
    const std::string outPath = outputs.Path() + "/out";
    const std::string errPath = outputs.Path() + "/err";
    std::vector<std::string> args = argv;
    std::vector<std::string> environment = env;
    // Built before fork, so between fork and exec the child only calls open, dup2, execve and
    // _exit.
    std::vector<char*> argp = Pointers(args);
    std::vector<char*> envp = Pointers(environment);

    const pid_t pid = fork();
    if (pid < 0) {
        throw std::runtime_error("fork failed");
    }
    if (pid == 0) {
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int in = open("/dev/null", O_RDONLY);
        if (out < 0 || err < 0 || in < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 ||
            dup2(err, 2) < 0) {
            // 126 when a file cannot be opened or a descriptor not duplicated, 127 when execve
            // returns.
            _exit(126);
        }
        execve(argp[0], argp.data(), envp.data());
        _exit(127);
    }

    ProgramRun run;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    int wstatus = 0;
    pid_t done = 0;
    // Polls every 10 ms; a waitpid error also leaves the loop, with done not equal to pid.
    while ((done = waitpid(pid, &wstatus, WNOHANG)) == 0 &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (done == pid) {
        run.status = Status(wstatus);
    } else {
        // On timeout, or on a waitpid error, the child is killed and reaped so no zombie is left;
        // status keeps its default -1.
        kill(pid, SIGKILL);
        waitpid(pid, &wstatus, 0);
    }
    // Read only after the child has ended, so everything it wrote is there; the files go with
    // outputs when this returns.
    run.out = ReadFile(outPath);
    run.err = ReadFile(errPath);
    return run;
}

std::vector<std::string> EnvironmentWithoutDisplay() {
    std::vector<std::string> env;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        if (text.rfind("DISPLAY=", 0) != 0 && text.rfind("WAYLAND_DISPLAY=", 0) != 0) {
            env.push_back(text);
        }
    }
    return env;
}
