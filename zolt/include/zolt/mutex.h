#pragma once

#include <mutex>

#include "zolt/threadannotations.h"

namespace zolt {

// std::mutex made known to clang's thread-safety analysis. Lock it with MutexLock.
class CAPABILITY("mutex") Mutex {
public:
    Mutex() = default;
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    void Lock() ACQUIRE() { m_mutex.lock(); }
    void Unlock() RELEASE() { m_mutex.unlock(); }

private:
    std::mutex m_mutex;
};

}  // namespace zolt
