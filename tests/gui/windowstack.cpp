// Reads the window manager's stacking order from the X server (kept apart from the tests:
// Xlib's macros clash with GoogleTest's names).
#include "windowstack.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace guitest {

// The titles of the top-level windows the window manager stacks, bottom first.
std::vector<std::string> StackedTitles() {
    std::vector<std::string> titles;
    Display* display = XOpenDisplay(nullptr);
    if (!display) return titles;
    auto atom = [display](const char* name) { return XInternAtom(display, name, False); };
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, DefaultRootWindow(display), atom("_NET_CLIENT_LIST_STACKING"),
                           0, 4096, False, XA_WINDOW, &type, &format, &count, &after,
                           &data) == Success &&
        data) {
        const Window* windows = reinterpret_cast<const Window*>(data);
        for (unsigned long i = 0; i < count; ++i) {
            unsigned char* name = nullptr;
            unsigned long length;
            std::string title;
            if (XGetWindowProperty(display, windows[i], atom("_NET_WM_NAME"), 0, 1024, False,
                                   atom("UTF8_STRING"), &type, &format, &length, &after,
                                   &name) == Success &&
                name) {
                title.assign(reinterpret_cast<const char*>(name), length);
                XFree(name);
            }
            titles.push_back(title);
        }
        XFree(data);
    }
    XCloseDisplay(display);
    return titles;
}

}  // namespace guitest
