#pragma once

#include <gtest/gtest.h>
#include <wx/image.h>
#include <wx/toplevel.h>
#include <wx/window.h>

#include <chrono>
#include <functional>
#include <string>

#include "services.h"

namespace guitest {

using namespace std::chrono_literals;

// Runs the event loop until pred() holds or timeout has passed. what names the awaited
// state ("the window to be shown"): a time-out fails with "timed out after 5000 ms waiting
// for the window to be shown", which the caller's EXPECT_TRUE or ASSERT_TRUE prints.
testing::AssertionResult WaitFor(const std::string& what, const std::function<bool()>& pred,
                                 std::chrono::milliseconds timeout = 5s);

// Runs the event loop (events, idle handlers, deferred deletions) for the given time.
void Flush(std::chrono::milliseconds duration = 100ms);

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
