#pragma once

namespace zolt {

// An eventfd that one thread signals to wake another blocked in poll() on fd().
class Wakeup {
public:
    // Throws SockException ("Wakeup::Create") when no eventfd can be made.
    Wakeup();
    ~Wakeup();

    Wakeup(const Wakeup&) = delete;
    Wakeup& operator=(const Wakeup&) = delete;

    // Makes fd() readable until the next Clear(); safe from any thread.
    void Signal();
    // Forgets every pending signal.
    void Clear();
    int fd() const { return m_fd; }

private:
    int m_fd;
};

}  // namespace zolt
