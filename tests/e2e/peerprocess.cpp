/*
 * Runs the peer tool as a child process in a network namespace with piped standard streams and
 * collects its output lines. A reader thread started in the constructor splits stdout into lines
 * under m_lock and wakes waiters through m_changed. WaitLine, Matching, LineCount and Transcript
 * read the same list from the test thread. The destructor closes stdin and stops the child before
 * joining the reader, because the reader returns only when stdout ends.
 */
#include "peerprocess.h"

#include <unistd.h>

PeerProcess::PeerProcess(const std::string& program, const std::string& netns,
                         const std::string& name, unsigned short port,
                         const std::vector<std::string>& extra) {
    // The extra arguments go between the port and the name, so the name is always the last
    // argument.
    std::vector<std::string> argv = {program, "--port", std::to_string(port)};
    argv.insert(argv.end(), extra.begin(), extra.end());
    argv.push_back(name);
    ChildProcess::Options options;
    options.netns = netns;
    options.pipes = true;
    m_child = std::make_unique<ChildProcess>(argv, options);
    // Started only after m_child exists, because the thread reads from m_child's stdout
    // descriptor.
    m_reader = std::thread([this] { ReadLines(); });
}

PeerProcess::~PeerProcess() {
    m_child->CloseStdin();
    m_child->Stop();
    // The process has ended, so its stdout reaches end of file and the reader returns.
    m_reader.join();
}

void PeerProcess::ReadLines() {
    std::string pending;
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(m_child->StdoutFd(), buffer, sizeof buffer);
        // End of file or a read error ends the loop, and bytes after the last newline are never
        // stored as a line.
        if (n <= 0) {
            break;
        }
        pending.append(buffer, static_cast<size_t>(n));
        size_t newline;
        while ((newline = pending.find('\n')) != std::string::npos) {
            {
                std::lock_guard<std::mutex> lock(m_lock);
                m_lines.push_back(pending.substr(0, newline));
            }
            // Notified outside the lock, so a woken waiter can take the lock at once.
            m_changed.notify_all();
            pending.erase(0, newline + 1);
        }
    }
    std::lock_guard<std::mutex> lock(m_lock);
    m_eof = true;
    m_changed.notify_all();
}

std::optional<std::string> PeerProcess::WaitLine(const std::string& pattern,
                                                 std::chrono::milliseconds timeout, size_t from,
                                                 size_t* index) {
    // regex_match needs the whole line to match, so finding text inside a line takes surrounding
    // .* or Literal() pieces.
    const std::regex re(pattern);
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::unique_lock<std::mutex> lock(m_lock);
    size_t next = from;
    for (;;) {
        for (; next < m_lines.size(); ++next) {
            if (std::regex_match(m_lines[next], re)) {
                if (index != nullptr) {
                    *index = next;
                }
                return m_lines[next];
            }
        }
        // After a timeout, lines appended during the wait leave next below the size, so they are
        // scanned once more; the next wait_until is already past the deadline and returns at once.
        if (m_eof || m_changed.wait_until(lock, deadline) == std::cv_status::timeout) {
            if (next == m_lines.size()) {
                return std::nullopt;
            }
        }
    }
}

std::vector<std::string> PeerProcess::Matching(const std::string& pattern) {
    const std::regex re(pattern);
    std::lock_guard<std::mutex> lock(m_lock);
    std::vector<std::string> found;
    for (const std::string& line : m_lines) {
        if (std::regex_match(line, re)) {
            found.push_back(line);
        }
    }
    return found;
}

size_t PeerProcess::LineCount() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_lines.size();
}

std::string PeerProcess::Transcript() {
    std::lock_guard<std::mutex> lock(m_lock);
    std::string text;
    for (const std::string& line : m_lines) {
        text += "  " + line + "\n";
    }
    return text;
}

void PeerProcess::Command(const std::string& line) {
    const std::string text = line + "\n";
    const ssize_t written = write(m_child->StdinFd(), text.data(), text.size());
    (void)written;
}

std::optional<int> PeerProcess::Quit(std::chrono::milliseconds timeout) {
    Command("quit");
    return m_child->Wait(timeout);
}
