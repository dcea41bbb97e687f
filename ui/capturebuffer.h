#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "zolt/defs.h"

namespace vemba {

// The datagrams the protocol monitor has seen since it opened, as they were, for saving as
// a pcap capture. It keeps the newest MaxDatagrams within MaxBytes and counts the older
// ones it let go, so that a long run costs bounded memory and the file says what it lacks.
class CaptureBuffer {
public:
    enum class Direction { In, Out };
    static constexpr size_t MaxDatagrams = 100000;
    static constexpr size_t MaxBytes = 64 * 1024 * 1024;

    // What Save did; Text() says it in a sentence for the monitor's status line.
    struct Outcome {
        bool saved = false;
        std::string path;
        size_t written = 0;
        size_t notKept = 0;  // older datagrams that had left the buffer
        size_t missed = 0;   // datagrams that never reached the monitor
        std::string error;   // why it failed, from the file writer
        std::string Text() const;
    };

    // peer: the sender of an incoming datagram, the destination of an outgoing one (0: all).
    void Add(Direction direction, zolt::HostId peer, const unsigned char* data, size_t size,
             std::chrono::system_clock::time_point when);
    // Datagrams the program dropped before the monitor saw them.
    void CountMissed(size_t count) { m_missed += count; }
    // Lets every datagram go (the monitor is closing).
    void Clear();

    // Writes the kept datagrams to path, oldest first. ownHost is this host's address (0 while
    // unknown); both ends use port, the engine's.
    Outcome Save(const std::string& path, zolt::HostId ownHost, uint16_t port) const;

    size_t Size() const { return m_datagrams.size(); }
    size_t NotKept() const { return m_notKept; }

private:
    struct Datagram {
        std::chrono::system_clock::time_point when;
        Direction direction;
        zolt::HostId peer;
        std::vector<unsigned char> bytes;
    };

    void DropOldest();

    std::deque<Datagram> m_datagrams;
    size_t m_bytes = 0;
    size_t m_notKept = 0;
    size_t m_missed = 0;
};

}  // namespace vemba
