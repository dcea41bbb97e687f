#include "displayslot.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <sstream>
#include <thread>
#include <vector>

namespace {

std::vector<std::string> Offered() {
    std::vector<std::string> names;
    const char* listed = std::getenv("DRAVIK_DISPLAYS");
    std::istringstream words(listed != nullptr ? listed : "");
    for (std::string name; words >> name;) names.push_back(name);
    const char* current = std::getenv("DISPLAY");
    if (names.empty() && current != nullptr && *current != '\0') names.push_back(current);
    return names;
}

// One file per display, beside the X server's own lock files; the lock is the flock on it,
// so a process that dies gives its display back.
std::string LockPath(const std::string& display) {
    std::string path = "/tmp/.dravik-display-";
    for (char c : display) path += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return path + ".lock";
}

}  // namespace

DisplaySlot::DisplaySlot() {
    if (std::getenv("DRAVIK_DISPLAY_SHARED") != nullptr) {
        const char* current = std::getenv("DISPLAY");
        m_name = current != nullptr ? current : "";
        return;
    }
    const std::vector<std::string> offered = Offered();
    if (offered.empty()) return;
    // Free displays are taken at once; when all are held, each is tried again shortly (a
    // test holds its display for seconds, so the wait is short beside that).
    for (;;) {
        for (const std::string& display : offered) {
            const int fd = ::open(LockPath(display).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
            if (fd < 0) {
                // Nowhere to keep turns (another user's lock file, say): used as it is.
                m_name = display;
                setenv("DISPLAY", display.c_str(), 1);
                return;
            }
            if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
                m_lock = fd;
                m_name = display;
                setenv("DISPLAY", display.c_str(), 1);
                return;
            }
            ::close(fd);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

DisplaySlot::~DisplaySlot() {
    if (m_lock >= 0) ::close(m_lock);
}
