/*
 * Turns each engine callback into one text line and keeps a copy of every datagram handed to the
 * data observers. Add appends the line under m_lock, bumps m_version and wakes every waiter on
 * m_changed. WaitFor sleeps on that condition until a given line has appeared often enough.
 * WaitUntil re-runs an arbitrary predicate each time the version moves. Readers such as Lines,
 * Count, Sent and Received return copies taken under the lock, so a test can inspect them while
 * callbacks keep arriving from other threads.
 */
#include "recorder.h"

#include <algorithm>
#include <cstdio>

#include "zolt/datagram.h"

namespace {

// Two lowercase hex digits per byte with no separator: bytes 0x0a 0xff give "0aff", and an empty
// buffer gives an empty string.
std::string Hex(const unsigned char* data, size_t size) {
    std::string text;
    char byte[3];
    for (size_t i = 0; i < size; ++i) {
        // The three-byte buffer holds the two digits plus the NUL that snprintf always writes.
        std::snprintf(byte, sizeof byte, "%02x", data[i]);
        text += byte;
    }
    return text;
}

// "<type> <size>" of a datagram, or "- <size>" when it is shorter than a header.
std::string Describe(const unsigned char* data, size_t size) {
    // A datagram shorter than zolt::kHeaderSize is never passed to PacketTypeOf, so no type is
    // read past its end.
    const std::string type =
        size >= zolt::kHeaderSize ? std::to_string(zolt::PacketTypeOf(data)) : "-";
    return type + " " + std::to_string(size);
}

}  // namespace

// Recorded lines and the expected lines that tests build both go through this one formatter, so
// the two always spell an address the same way.
std::string Ip(zolt::HostId host) {
    return zolt::HostIdToString(host);
}

void Recorder::HandleConnect(const std::string& name) {
    Add("Connect " + name);
}

void Recorder::HandleDisconnect(zolt::DisconnectionReason reason) {
    Add("Disconnect " + std::to_string(reason));
}

void Recorder::HandleSendError(zolt::HostId address, int error) {
    Add("SendError " + Ip(address) + " " + std::to_string(error));
}

void Recorder::HandlePing(time_t now) {
    Add("Ping " + std::to_string(now));
}

void Recorder::HandleHostConnect(zolt::HostId host, const std::string& name) {
    Add("HostConnect " + Ip(host) + " " + name);
}

void Recorder::HandleHostDisconnect(zolt::HostId host, zolt::DisconnectionReason reason) {
    Add("HostDisconnect " + Ip(host) + " " + std::to_string(reason));
}

void Recorder::HandleHostPing(zolt::HostId host, time_t now) {
    Add("HostPing " + Ip(host) + " " + std::to_string(now));
}

// The bytes are stored before the line is added, so a waiter that sees the RecvData line already
// finds the datagram in Received().
void Recorder::HandleRecvData(zolt::HostId host, const unsigned char* data, size_t size) {
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_received.push_back({host, std::vector<unsigned char>(data, data + size)});
    }
    Add("RecvData " + Ip(host) + " " + Describe(data, size));
}

void Recorder::HandleSendData(zolt::HostId host, const unsigned char* data, size_t size) {
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_sent.push_back({host, std::vector<unsigned char>(data, data + size)});
    }
    Add("SendData " + Ip(host) + " " + Describe(data, size));
}

void Recorder::HandleStatus(zolt::HostId host, const zolt::Status& status) {
    // The type is printed as its number, then the description; an empty description leaves a
    // trailing space.
    Add("Status " + Ip(host) + " " + std::to_string(status.GetType()) + " " +
        status.GetDescription());
}

void Recorder::HandleMessage(zolt::HostId host, const zolt::Message& message) {
    Add("Message " + Ip(host) + " " + message.GetBody());
}

void Recorder::HandleCommand(zolt::HostId host, const zolt::Command& command) {
    // Priority is cast to int so that std::to_string prints it as a number; the command data is
    // shown as hex, for example "data=0aff".
    Add("Command " + Ip(host) + " id=" + std::to_string(command.GetID()) + " type=" +
        std::to_string(command.GetType()) + " code=" + std::to_string(command.GetReturnCode()) +
        " priority=" + std::to_string(static_cast<int>(command.GetPriority())) +
        " command=" + std::to_string(command.GetCommand()) +
        " data=" + Hex(command.GetCommandData(), command.GetCommandDataSize()));
}

void Recorder::HandleLineDelivered(zolt::HostId host, zolt::LineId id) {
    Add("Delivered " + Ip(host) + " " + std::to_string(id));
}

void Recorder::HandleLineNotDelivered(zolt::HostId host, zolt::LineId id) {
    Add("NotDelivered " + Ip(host) + " " + std::to_string(id));
}

std::vector<std::string> Recorder::Lines() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_lines;
}

// Filters a copy from Lines(), so m_lock is not held while comparing. A line shorter than the
// prefix never matches, and an empty prefix returns every line.
std::vector<std::string> Recorder::LinesStartingWith(const std::string& prefix) const {
    std::vector<std::string> found;
    for (const std::string& line : Lines()) {
        if (line.compare(0, prefix.size(), prefix) == 0) {
            found.push_back(line);
        }
    }
    return found;
}

// Counts only exact whole-line matches, not prefixes.
size_t Recorder::Count(const std::string& line) const {
    std::lock_guard<std::mutex> lock(m_lock);
    return static_cast<size_t>(std::count(m_lines.begin(), m_lines.end(), line));
}

std::vector<Recorder::Datagram> Recorder::Sent() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_sent;
}

std::vector<Recorder::Datagram> Recorder::Received() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_received;
}

// m_version is not reset, so a version read before Clear can never be mistaken for a later one.
void Recorder::Clear() {
    std::lock_guard<std::mutex> lock(m_lock);
    m_lines.clear();
    m_sent.clear();
    m_received.clear();
}

// The predicate is checked before sleeping, so a line already present returns true at once, and
// times 0 always returns true. On timeout the result is the predicate's final value.
bool Recorder::WaitFor(const std::string& line, std::chrono::milliseconds timeout, size_t times) {
    std::unique_lock<std::mutex> lock(m_lock);
    return m_changed.wait_for(lock, timeout, [&] {
        return static_cast<size_t>(std::count(m_lines.begin(), m_lines.end(), line)) >= times;
    });
}

bool Recorder::WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // done() takes the lock itself; a line added while it runs changes the version, so
        // that the wait below does not sleep past it.
        const size_t seen = version();
        if (done()) {
            return true;
        }
        std::unique_lock<std::mutex> lock(m_lock);
        if (!m_changed.wait_until(lock, deadline, [&] { return m_version != seen; })) {
            // The lock must be released first: done() may call Lines() or Count(), which lock
            // m_lock, and std::mutex is not recursive.
            lock.unlock();
            return done();
        }
    }
}

size_t Recorder::version() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_version;
}

void Recorder::Add(const std::string& line) {
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_lines.push_back(line);
        ++m_version;
    }
    // Notifying after the lock is released spares woken waiters from blocking straight away on the
    // mutex.
    m_changed.notify_all();
}
