#pragma once

#include <gtest/gtest.h>
#include <wx/image.h>
#include <wx/toplevel.h>
#include <wx/window.h>

#include <chrono>
#include <functional>
#include <string>

#include "loopwait.h"
#include "services.h"

namespace guitest {

using namespace std::chrono_literals;

using loopwait::Flush;
using loopwait::WaitFor;

// Shows and raises a top-level window and waits until focus has reached focus (when
// given) or the window is active. Fails, naming what did not happen, when not in time.
testing::AssertionResult ShowAndFocus(wxTopLevelWindow* window, wxWindow* focus = nullptr);

// What the X server shows of window's client area; invalid when it cannot be read.
wxImage GrabClient(wxWindow* window);

// True when the pixel is clearly not white (text, icons).
bool IsInk(const wxImage& image, int x, int y);

// The smallest rectangle holding every ink pixel of area; empty when there is none.
wxRect InkBounds(const wxImage& image, const wxRect& area);

// The application object's engine, settings and history, as the program hands them to its
// windows.
vemba::Services AppServices();

// Destroys a top-level window and lets the deferred deletion happen.
void DestroyNow(wxWindow* window);

// Switches the C library's locale for one scope and restores it afterwards.
class ScopedLocale {
public:
    explicit ScopedLocale(const char* name);
    ~ScopedLocale();
    ScopedLocale(const ScopedLocale&) = delete;
    ScopedLocale& operator=(const ScopedLocale&) = delete;
    bool ok() const { return m_ok; }

private:
    std::string m_previous;
    bool m_ok;
};

}  // namespace guitest
