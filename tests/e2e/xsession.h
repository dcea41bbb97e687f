#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

// The X display the programs under test show their windows on, seen from outside: finds
// top-level windows by title and process, reads their pixels and drives them with xdotool
// (which sends real input events through the XTEST extension) and xclip.
class XSession {
public:
    struct Rect {
        int x = 0, y = 0, width = 0, height = 0;
    };
    struct Image {
        int width = 0, height = 0;
        std::vector<uint32_t> pixels;  // 0xRRGGBB, row by row
        uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
    };

    // Connects to $DISPLAY; throws std::runtime_error when that fails.
    XSession();
    ~XSession();

    XSession(const XSession&) = delete;
    XSession& operator=(const XSession&) = delete;

    // Viewable client windows whose title is exactly title, or title after an unread count
    // such as "(2) " (and, if pid is not 0, whose _NET_WM_PID is pid).
    std::vector<unsigned long> Find(const std::string& title, pid_t pid = 0);
    // The first such window within timeout; 0 if none appeared.
    unsigned long WaitFor(const std::string& title, pid_t pid, std::chrono::milliseconds timeout);
    // True once no such window is viewable any more within timeout.
    bool WaitGone(const std::string& title, pid_t pid, std::chrono::milliseconds timeout);
    // The titles of pid's viewable client windows, bottom of the stack first.
    std::vector<std::string> Titles(pid_t pid);
    // pid's viewable top-level windows that the window manager manages (frames, dialogs and
    // message boxes; not menus or tooltips), bottom of the stack first. Takes no server grab,
    // so that it can watch a program often without holding it up.
    std::vector<unsigned long> ManagedWindows(pid_t pid);
    // A window's title exactly as its program set it, unread count included.
    std::string Title(unsigned long window);

    // The window the window manager calls active (_NET_ACTIVE_WINDOW); 0 when none.
    unsigned long ActiveWindow();
    // The client top-level window that holds the keyboard focus, wherever inside it the
    // focus is; 0 when the focus is on none (the root window, or nothing).
    unsigned long FocusWindow();

    // Position on the screen and size of a window.
    Rect Geometry(unsigned long window);
    Image Grab(unsigned long window);
    // Writes what the window shows as a PPM file, for the record of a failure.
    bool Save(unsigned long window, const std::string& path);
    // One line per viewable titled client window, bottom of the stack first: title, process,
    // position and size. For the record of a failure.
    std::string Describe();

    // Asks the window to close, as the window manager's close button does.
    void Close(unsigned long window);

    // Input, through xdotool; false when xdotool failed.
    bool Activate(unsigned long window);
    bool DoubleClick(unsigned long window, int x, int y);
    bool Click(unsigned long window, int x, int y);
    bool Key(const std::string& keys);
    bool Type(const std::string& text);
    bool Move(unsigned long window, int x, int y);

    // The clipboard's text (CLIPBOARD selection), through xclip.
    std::string Clipboard();
    // Makes text the clipboard's content (xclip stays in the background as its owner).
    bool SetClipboard(const std::string& text);
    // The whole text of a text control at (x, y) of window: click, select all, copy.
    std::string CopyTextAt(unsigned long window, int x, int y);

    // Iconifies a window, as its title bar's minimize button does; false when xdotool failed.
    bool Minimize(unsigned long window);

private:
    struct Impl;
    Impl* m_impl;
};
