#pragma once

#include <cstdio>
#include <string>

#include "zolt/mutex.h"
#include "zolt/threadannotations.h"

namespace dravikcli {

// Writes whole lines to a stream from any thread, each flushed at once so that a reader at
// the other end of a pipe sees it as it happens.
class LinePrinter {
public:
    explicit LinePrinter(std::FILE* stream) : m_stream(stream) {}

    LinePrinter(const LinePrinter&) = delete;
    LinePrinter& operator=(const LinePrinter&) = delete;

    // Adds the line break.
    void Line(const std::string& text) EXCLUDES(m_lock);

private:
    zolt::Mutex m_lock;
    std::FILE* const m_stream PT_GUARDED_BY(m_lock);
};

}  // namespace dravikcli
