#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "childprocess.h"
#include "tempdir.h"

// dravik-cli running in a network namespace: its standard output collected line by line as
// it comes, its standard error kept in a file, input given once and then closed.
class CliProcess {
public:
    CliProcess(const std::string& netns, const std::vector<std::string>& args,
               const std::string& input = "");
    ~CliProcess();

    CliProcess(const CliProcess&) = delete;
    CliProcess& operator=(const CliProcess&) = delete;

    // The first line at index >= from matching the whole pattern, waiting up to timeout.
    std::optional<std::string> WaitLine(const std::string& pattern,
                                        std::chrono::milliseconds timeout, size_t from = 0);
    std::vector<std::string> Lines();
    std::string Out();
    std::string Err() const;
    // The exit status once the process has ended and its output has been read.
    std::optional<int> Finish(std::chrono::milliseconds timeout);
    void Signal(int signal) { m_child->Signal(signal); }
    // What to print when a check fails: the output and the error text.
    std::string Transcript();

private:
    void ReadLines();

    TempDir m_dir;
    std::unique_ptr<ChildProcess> m_child;
    std::mutex m_lock;  // guards m_lines, m_partial and m_eof, shared with the reader
    std::condition_variable m_changed;
    std::vector<std::string> m_lines;
    std::string m_partial;  // the output after the last line break
    bool m_eof = false;
    std::thread m_reader;
};
