#include "zolt/wakeup.h"

#include <errno.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

#include "zolt/sockexception.h"

namespace zolt {

Wakeup::Wakeup() : m_fd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    if (m_fd < 0) {
        throw SockException("Wakeup::Create", errno);
    }
}

Wakeup::~Wakeup() {
    close(m_fd);
}

void Wakeup::Signal() {
    const uint64_t one = 1;
    // Can only fail when the counter is saturated, and then it is readable anyway.
    ssize_t written = write(m_fd, &one, sizeof one);
    (void)written;
}

void Wakeup::Clear() {
    uint64_t count = 0;
    ssize_t got = read(m_fd, &count, sizeof count);
    (void)got;
}

}  // namespace zolt
