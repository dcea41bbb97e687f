/*
 * Writes and flushes each line while holding the lock, so lines from different threads never
 * interleave.
 */
#include "lineprinter.h"

#include "zolt/mutexlock.h"

namespace dravikcli {

void LinePrinter::Line(const std::string& text) {
    zolt::MutexLock lock(&m_lock);
    std::fwrite(text.data(), 1, text.size(), m_stream);
    std::fputc('\n', m_stream);
    std::fflush(m_stream);
}

}  // namespace dravikcli
