#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "childprocess.h"

// The scripted peer tool (zolt_peer) running in a network namespace: its event lines are
// collected as they arrive, commands go to its standard input.
class PeerProcess {
public:
    // Starts program NAME [--port port] [extra...] in netns.
    PeerProcess(const std::string& program, const std::string& netns, const std::string& name,
                unsigned short port = 8989, const std::vector<std::string>& extra = {});
    ~PeerProcess();

    PeerProcess(const PeerProcess&) = delete;
    PeerProcess& operator=(const PeerProcess&) = delete;

    // The first line at index >= from that matches the whole pattern, waiting up to timeout.
    std::optional<std::string> WaitLine(const std::string& pattern,
                                        std::chrono::milliseconds timeout, size_t from = 0,
                                        size_t* index = nullptr);
    // Every line received so far that matches the whole pattern.
    std::vector<std::string> Matching(const std::string& pattern);
    size_t LineCount();
    std::string Transcript();

    void Command(const std::string& line);
    // Sends quit and waits for the process to end; its exit status.
    std::optional<int> Quit(std::chrono::milliseconds timeout = std::chrono::milliseconds(5000));

private:
    void ReadLines();

    std::unique_ptr<ChildProcess> m_child;
    std::mutex m_lock;  // guards m_lines and m_eof, shared with the reader thread
    std::condition_variable m_changed;
    std::vector<std::string> m_lines;
    bool m_eof = false;
    std::thread m_reader;
};
