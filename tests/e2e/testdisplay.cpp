/*
 * Provides an X display for the tests. A set $DISPLAY is used as it is. Otherwise Xvfb starts on a
 * free number, with openbox as window manager. m_ok tells whether xdpyinfo reached the display.
 * The destructor stops the window manager before the server.
 */
#include "testdisplay.h"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace {

bool Reachable() {
    return ChildProcess::Run({"xdpyinfo"}, std::chrono::milliseconds(3000)).status == 0;
}

}  // namespace

TestDisplay::TestDisplay() {
    const char* current = std::getenv("DISPLAY");
    if (current != nullptr && *current != '\0') {
        m_name = current;
        m_ok = Reachable();
        return;
    }
    // A number is free when neither its socket nor its lock file exists. With none free from 150
    // to 199, m_name stays empty and m_ok stays false.
    for (int n = 150; n < 200 && m_name.empty(); ++n) {
        const std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
        const std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
        if (access(socket.c_str(), F_OK) != 0 && access(lock.c_str(), F_OK) != 0) {
            m_name = ":" + std::to_string(n);
        }
    }
    if (m_name.empty()) {
        return;
    }
    m_xvfb =
        std::make_unique<ChildProcess>(std::vector<std::string>{"Xvfb", m_name, "-screen", "0",
                                                                "1280x1024x24", "-nolisten", "tcp"},
                                       ChildProcess::Options{});
    // Set in this process so that every program started later inherits the display.
    setenv("DISPLAY", m_name.c_str(), 1);
    setenv("GDK_BACKEND", "x11", 1);
    setenv("NO_AT_BRIDGE", "1", 1);
    // Up to 100 tries, 50 ms apart, give Xvfb about five seconds, plus xdpyinfo's own time, to
    // accept connections.
    for (int i = 0; i < 100 && !m_ok; ++i) {
        m_ok = Reachable();
        if (!m_ok) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    if (m_ok) {
        m_windowManager = std::make_unique<ChildProcess>(std::vector<std::string>{"openbox"},
                                                         ChildProcess::Options{});
        // openbox is not waited for, so a short pause comes before the tests open windows.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
}

TestDisplay::~TestDisplay() {
    m_windowManager.reset();
    m_xvfb.reset();
}
