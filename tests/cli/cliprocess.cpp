/*
 * Runs the command-line program with its standard output read on a thread of its own and its
 * standard error sent to a file in a temporary directory. The constructor writes the input once,
 * closes standard input and only then starts ReadLines. ReadLines splits the output into m_lines
 * under m_lock, keeps any unfinished tail in m_partial, sets m_eof at the end and wakes waiters
 * after each read. WaitLine, Lines, Out and Finish read that shared state under the same lock,
 * while Err reads the error file.
 */
#include "cliprocess.h"

#include <unistd.h>

#include <fstream>
#include <regex>
#include <sstream>

CliProcess::CliProcess(const std::string& netns, const std::vector<std::string>& args,
                       const std::string& input)
    : m_dir("dravik-cli") {
    ChildProcess::Options options;
    options.netns = netns;
    options.pipes = true;
    options.output = m_dir.Path() + "/stderr";
    std::vector<std::string> argv{DRAVIK_CLI_PROGRAM};
    argv.insert(argv.end(), args.begin(), args.end());
    m_child = std::make_unique<ChildProcess>(argv, options);
    if (!input.empty()) {
        const ssize_t written = write(m_child->StdinFd(), input.data(), input.size());
        (void)written;
    }
    // Closing standard input lets the program see the end of its input, whether or not any was
    // given.
    m_child->CloseStdin();
    // Started last, once m_child exists, because ReadLines reads from it.
    m_reader = std::thread([this] { ReadLines(); });
}

CliProcess::~CliProcess() {
    // Stop comes before join, as the reader leaves its loop only when read returns zero or an
    // error.
    m_child->Stop();
    m_reader.join();
}

void CliProcess::ReadLines() {
    char buffer[4096];
    ssize_t got = 0;
    while ((got = read(m_child->StdoutFd(), buffer, sizeof buffer)) > 0) {
        std::lock_guard<std::mutex> lock(m_lock);
        m_partial.append(buffer, static_cast<size_t>(got));
        size_t end = 0;
        // For example "a\nb" gives the line "a" and leaves "b" in m_partial until a later read
        // brings its line break.
        while ((end = m_partial.find('\n')) != std::string::npos) {
            m_lines.push_back(m_partial.substr(0, end));
            m_partial.erase(0, end + 1);
        }
        m_changed.notify_all();
    }
    std::lock_guard<std::mutex> lock(m_lock);
    m_eof = true;
    m_changed.notify_all();
}

std::optional<std::string> CliProcess::WaitLine(const std::string& pattern,
                                                std::chrono::milliseconds timeout, size_t from) {
    const std::regex wanted(pattern);
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::unique_lock<std::mutex> lock(m_lock);
    // i persists across waits, so lines already checked are not matched again after a wake-up.
    for (size_t i = from;;) {
        for (; i < m_lines.size(); ++i) {
            if (std::regex_match(m_lines[i], wanted)) {
                return m_lines[i];
            }
        }
        // Once m_eof is set no new line can arrive, so a miss returns at once instead of waiting
        // out the timeout.
        if (m_eof || m_changed.wait_until(lock, deadline) == std::cv_status::timeout) {
            return std::nullopt;
        }
    }
}

std::vector<std::string> CliProcess::Lines() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_lines;
}

std::string CliProcess::Out() {
    std::lock_guard<std::mutex> lock(m_lock);
    std::string out;
    for (const std::string& line : m_lines) {
        out += line + "\n";
    }
    // Output after the last line break comes last, with no line break added.
    return out + m_partial;
}

std::string CliProcess::Err() const {
    std::ifstream file(m_dir.Path() + "/stderr");
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

std::optional<int> CliProcess::Finish(std::chrono::milliseconds timeout) {
    const std::optional<int> status = m_child->Wait(timeout);
    if (status) {
        std::unique_lock<std::mutex> lock(m_lock);
        // Waits again, up to the same timeout, for the reader to reach the end, so that Lines and
        // Out hold all output; the status is returned even if this wait runs out.
        m_changed.wait_for(lock, timeout, [this] { return m_eof; });
    }
    return status;
}

std::string CliProcess::Transcript() {
    return "output:\n" + Out() + "error output:\n" + Err();
}
