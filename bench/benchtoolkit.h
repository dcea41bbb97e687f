#pragma once

#include <wx/evtloop.h>

#include <memory>

namespace guibench {

// wxWidgets started for a benchmark that drives windows itself rather than through an
// application's main loop: an event loop made active and the program's resources loaded,
// all undone by the destructor. Ready() is false when a step failed; the reason is on
// stderr.
class BenchToolkit {
public:
    BenchToolkit(int& argc, char** argv, const char* resources);
    ~BenchToolkit();

    BenchToolkit(const BenchToolkit&) = delete;
    BenchToolkit& operator=(const BenchToolkit&) = delete;

    bool Ready() const { return m_ready; }

private:
    bool m_started = false;
    bool m_ready = false;
    std::unique_ptr<wxEventLoopBase> m_loop;
};

}  // namespace guibench
