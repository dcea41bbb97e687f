#pragma once

#include "zolt/mutex.h"
#include "zolt/threadannotations.h"

namespace zolt {

// Holds a Mutex for the scope it lives in.
class SCOPED_CAPABILITY MutexLock {
public:
    explicit MutexLock(Mutex* mutex) ACQUIRE(mutex) : m_mutex(mutex) { m_mutex->Lock(); }
    ~MutexLock() RELEASE() { m_mutex->Unlock(); }

    MutexLock(const MutexLock&) = delete;
    MutexLock& operator=(const MutexLock&) = delete;

private:
    Mutex* m_mutex;
};

}  // namespace zolt
