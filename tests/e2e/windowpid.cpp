/*
 * Reads a window's _NET_WM_PID property as one CARDINAL, returning 0 when the read fails or the
 * property is missing.
 */
#include "windowpid.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

pid_t WindowPid(Display* display, unsigned long window) {
    const Atom netWmPid = XInternAtom(display, "_NET_WM_PID", False);
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    pid_t pid = 0;
    if (XGetWindowProperty(display, window, netWmPid, 0, 1, False, XA_CARDINAL, &type, &format,
                           &count, &after, &data) == Success &&
        data != nullptr) {
        if (count == 1) {
            // Xlib hands back 32-bit property items as C longs, so the value is read as unsigned
            // long even on 64-bit hosts.
            pid = static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data));
        }
        XFree(data);
    }
    return pid;
}
