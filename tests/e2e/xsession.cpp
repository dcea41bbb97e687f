/*
 * Implements XSession over one Xlib connection held in Impl, which also keeps the atoms interned
 * once at construction. Queries walk the whole window tree from the root, filtering each window by
 * title, _NET_WM_PID, WM_STATE and map state, and most hold a server grab so the tree stays still
 * during the walk. Input, moves and minimizing run xdotool as a child process, and the clipboard
 * runs xclip, each with a 5000 ms limit. The error handler installed at construction replaces
 * Xlib's default, which exits, so a request on a window that has vanished fails quietly and yields
 * an empty or zero result.
 */
#include "xsession.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <stdexcept>
#include <thread>

#include "childprocess.h"
#include "windowpid.h"

namespace {

// Windows come and go while we walk the tree; their errors are expected and harmless.
int IgnoreErrors(Display*, XErrorEvent*) {
    // Xlib ignores this return value; what matters is that the handler returns at all instead of
    // exiting.
    return 0;
}

std::string Hex(unsigned long window) {
    char text[32];
    std::snprintf(text, sizeof text, "%lu", window);
    return text;
}

// Runs xdotool with args, waiting up to 5000 ms; on a nonzero status it logs the whole command and
// the time spent to stderr, so a failing test shows which input step broke and whether it hung.
bool Xdotool(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    const auto start = std::chrono::steady_clock::now();
    const ChildProcess::Result result = ChildProcess::Run(argv, std::chrono::milliseconds(5000));
    if (result.status != 0) {
        std::string command;
        for (const std::string& arg : argv) {
            command += " " + arg;
        }
        const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - start);
        std::fprintf(stderr, "failed after %lld ms (status %d):%s\n",
                     static_cast<long long>(spent.count()), result.status, command.c_str());
    }
    return result.status == 0;
}

}  // namespace

// Every query below reads display and these atoms, so the constructor must have set them before
// any other member is called.
struct XSession::Impl {
    Display* display = nullptr;
    Atom netWmName = 0, utf8 = 0, wmProtocols = 0, wmDelete = 0, netActiveWindow = 0, wmState = 0;

    // Prefers _NET_WM_NAME as UTF8_STRING, up to 1024 32-bit units (4096 bytes); only when that
    // gives no data does it fall back to WM_NAME via XFetchName. An empty result means neither is
    // set.
    std::string Title(Window w) {
        std::string title;
        Atom type;
        int format;
        unsigned long count, after;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display, w, netWmName, 0, 1024, False, utf8, &type, &format, &count,
                               &after, &data) == Success &&
            data != nullptr) {
            // Assigned with count so that the title ends exactly where the property does.
            title.assign(reinterpret_cast<char*>(data), count);
            XFree(data);
            return title;
        }
        char* name = nullptr;
        if (XFetchName(display, w, &name) && name != nullptr) {
            title = name;
            XFree(name);
        }
        return title;
    }

    pid_t Pid(Window w) { return WindowPid(display, w); }

    // Client windows, unlike the frames the window manager puts around them, have WM_STATE.
    bool IsClient(Window w) {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        // Only the presence of WM_STATE matters; an absent property comes back with type None.
        const bool found = XGetWindowProperty(display, w, wmState, 0, 2, False, AnyPropertyType,
                                              &type, &format, &count, &after, &data) == Success &&
                           type != None;
        if (data != nullptr) {
            XFree(data);
        }
        return found;
    }

    bool Viewable(Window w) {
        XWindowAttributes attributes;
        // A mapped window with an unmapped ancestor reports IsUnviewable, and a vanished window
        // fails the call; both count as not viewable.
        return XGetWindowAttributes(display, w, &attributes) && attributes.map_state == IsViewable;
    }

    // Visits w and its descendants, each before its children and in stacking order.
    template <typename Visit>
    void Walk(Window w, Visit visit) {
        visit(w);
        Window root, parent;
        Window* children = nullptr;
        unsigned int count = 0;
        // A window destroyed since its parent was queried fails here: it has been visited already,
        // but its subtree is skipped.
        if (!XQueryTree(display, w, &root, &parent, &children, &count)) {
            return;
        }
        for (unsigned int i = 0; i < count; ++i) {
            // XQueryTree lists children bottom to top, which is why callers' results come bottom
            // of the stack first.
            Walk(children[i], visit);
        }
        if (children != nullptr) {
            XFree(children);
        }
    }
};

XSession::XSession() : m_impl(new Impl) {
    m_impl->display = XOpenDisplay(nullptr);
    if (m_impl->display == nullptr) {
        // A destructor never runs for a constructor that throws, so Impl is freed by hand here.
        delete m_impl;
        throw std::runtime_error("cannot open the X display");
    }
    // The handler applies to every Xlib connection in the process, not just this one.
    XSetErrorHandler(IgnoreErrors);
    // Passing False creates an atom the server does not know yet, so each is valid even before any
    // window sets that property.
    m_impl->netWmName = XInternAtom(m_impl->display, "_NET_WM_NAME", False);
    m_impl->utf8 = XInternAtom(m_impl->display, "UTF8_STRING", False);
    m_impl->wmProtocols = XInternAtom(m_impl->display, "WM_PROTOCOLS", False);
    m_impl->wmDelete = XInternAtom(m_impl->display, "WM_DELETE_WINDOW", False);
    m_impl->netActiveWindow = XInternAtom(m_impl->display, "_NET_ACTIVE_WINDOW", False);
    m_impl->wmState = XInternAtom(m_impl->display, "WM_STATE", False);
}

XSession::~XSession() {
    XCloseDisplay(m_impl->display);
    delete m_impl;
}

namespace {

// A title as the program writes it while lines are unread: "(3) dravik".
std::string WithoutUnreadCount(const std::string& title) {
    // Only a count at the very start is removed, once: "(3) (4) x" becomes "(4) x".
    static const std::regex count("^\\([0-9]+\\) ");
    return std::regex_replace(title, count, "", std::regex_constants::format_first_only);
}

// Whether a window titled title is one searched for as wanted: the main window names the own
// nick before the program's name ("(3) alice \u2014 dravik"), and a search for "dravik" finds
// it whatever the nick.
bool TitleMatches(const std::string& title, const std::string& wanted) {
    const std::string bare = WithoutUnreadCount(title);
    if (bare == wanted) return true;
    const std::string afterNick = " \xE2\x80\x94 " + wanted;  // U+2014 em dash
    return bare.size() > afterNick.size() &&
           bare.compare(bare.size() - afterNick.size(), afterNick.size(), afterNick) == 0;
}

}  // namespace

std::vector<unsigned long> XSession::Find(const std::string& title, pid_t pid) {
    std::vector<unsigned long> found;
    // The grab stops other clients from changing the tree mid-walk, so titles, pids and map states
    // come from one consistent state.
    XGrabServer(m_impl->display);
    m_impl->Walk(DefaultRootWindow(m_impl->display), [&](Window w) {
        if (TitleMatches(m_impl->Title(w), title) && (pid == 0 || m_impl->Pid(w) == pid) &&
            m_impl->Viewable(w)) {
            found.push_back(w);
        }
    });
    XUngrabServer(m_impl->display);
    // The ungrab waits in Xlib's output buffer until flushed; XSync sends it and waits, so the
    // server is not left grabbed while the caller sleeps.
    XSync(m_impl->display, False);
    return found;
}

unsigned long XSession::WaitFor(const std::string& title, pid_t pid,
                                std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // The do-while checks at least once, so a timeout of 0 still finds a window already there; the
    // bottom-most match is returned.
    do {
        const std::vector<unsigned long> found = Find(title, pid);
        if (!found.empty()) {
            return found.front();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (std::chrono::steady_clock::now() < deadline);
    return 0;
}

bool XSession::WaitGone(const std::string& title, pid_t pid, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    do {
        if (Find(title, pid).empty()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
}

std::vector<std::string> XSession::Titles(pid_t pid) {
    std::vector<std::string> titles;
    XGrabServer(m_impl->display);
    m_impl->Walk(DefaultRootWindow(m_impl->display), [&](Window w) {
        // Windows with an empty title, such as most frames, are left out after the read.
        if (m_impl->Pid(w) == pid && m_impl->Viewable(w)) {
            const std::string title = m_impl->Title(w);
            if (!title.empty()) {
                titles.push_back(title);
            }
        }
    });
    XUngrabServer(m_impl->display);
    XSync(m_impl->display, False);
    return titles;
}

std::vector<unsigned long> XSession::ManagedWindows(pid_t pid) {
    // Without a server grab, which would hold up the program that is being watched: a window
    // that goes meanwhile only makes an error that is ignored.
    std::vector<unsigned long> windows;
    m_impl->Walk(DefaultRootWindow(m_impl->display), [&](Window w) {
        if (m_impl->Pid(w) == pid && m_impl->IsClient(w) && m_impl->Viewable(w)) {
            windows.push_back(w);
        }
    });
    return windows;
}

std::string XSession::Title(unsigned long window) {
    return m_impl->Title(window);
}

unsigned long XSession::ActiveWindow() {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    unsigned long active = 0;
    if (XGetWindowProperty(m_impl->display, DefaultRootWindow(m_impl->display),
                           m_impl->netActiveWindow, 0, 1, False, XA_WINDOW, &type, &format, &count,
                           &after, &data) == Success &&
        data != nullptr) {
        // Anything but one 32-bit window id, for example a property of another type, leaves active
        // at 0.
        if (count == 1 && format == 32) {
            active = *reinterpret_cast<unsigned long*>(data);
        }
        XFree(data);
    }
    return active;
}

unsigned long XSession::FocusWindow() {
    Window focus = None;
    int revert = 0;
    XGetInputFocus(m_impl->display, &focus, &revert);
    const Window rootWindow = DefaultRootWindow(m_impl->display);
    // Up from the focused window (a top-level or a child of one) to the first client window.
    for (Window w = focus; w != None && w != PointerRoot && w != rootWindow;) {
        if (m_impl->IsClient(w)) {
            return w;
        }
        Window root = None, parent = None;
        Window* children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(m_impl->display, w, &root, &parent, &children, &count)) {
            break;
        }
        // The children list is not needed here but Xlib allocated it, so it is freed.
        if (children != nullptr) {
            XFree(children);
        }
        // Each step climbs to the parent, so focus on a widget deep inside a client window ends at
        // the ancestor holding WM_STATE; reaching the root or a failed query gives 0.
        w = parent;
    }
    return 0;
}

XSession::Rect XSession::Geometry(unsigned long window) {
    Rect rect;
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(m_impl->display, window, &attributes)) {
        // A failed call, as on a vanished window, returns all zeros; Grab treats width 0 as no
        // window.
        return rect;
    }
    Window child;
    // The window's own (0,0) is translated into root coordinates, giving its place on screen
    // whatever frame or parents surround it.
    XTranslateCoordinates(m_impl->display, window, DefaultRootWindow(m_impl->display), 0, 0,
                          &rect.x, &rect.y, &child);
    rect.width = attributes.width;
    rect.height = attributes.height;
    return rect;
}

std::string XSession::Describe() {
    std::string text;
    XGrabServer(m_impl->display);
    m_impl->Walk(DefaultRootWindow(m_impl->display), [&](Window w) {
        const std::string title = m_impl->Title(w);
        if (title.empty() || !m_impl->Viewable(w)) {
            return;
        }
        // Runs under Describe's grab, so the position matches the tree being walked.
        const Rect r = Geometry(w);
        char line[512];
        // snprintf cuts a line at 511 bytes, so a very long title loses the rest of its line,
        // newline included.
        std::snprintf(line, sizeof line, "\"%s\" pid %d at %d,%d size %dx%d\n", title.c_str(),
                      static_cast<int>(m_impl->Pid(w)), r.x, r.y, r.width, r.height);
        text += line;
    });
    XUngrabServer(m_impl->display);
    XSync(m_impl->display, False);
    return text;
}

XSession::Image XSession::Grab(unsigned long window) {
    Image image;
    const Rect rect = Geometry(window);
    // Also catches a failed Geometry, which reports width 0.
    if (rect.width <= 0) {
        return image;
    }
    XImage* x = XGetImage(m_impl->display, window, 0, 0, static_cast<unsigned>(rect.width),
                          static_cast<unsigned>(rect.height), AllPlanes, ZPixmap);
    if (x == nullptr) {
        return image;
    }
    image.width = rect.width;
    image.height = rect.height;
    image.pixels.resize(static_cast<size_t>(rect.width) * rect.height);
    for (int y = 0; y < rect.height; ++y) {
        for (int col = 0; col < rect.width; ++col) {
            // Keeps the low 24 bits, which Image stores as 0xRRGGBB; higher bits of the pixel
            // value are dropped.
            image.pixels[static_cast<size_t>(y) * rect.width + col] =
                static_cast<uint32_t>(XGetPixel(x, col, y) & 0xFFFFFF);
        }
    }
    XDestroyImage(x);
    return image;
}

bool XSession::Save(unsigned long window, const std::string& path) {
    const Image image = Grab(window);
    std::ofstream file(path, std::ios::binary);
    // P6 is binary RGB after a text header: a 200x100 window gives "P6\n200 100\n255\n" followed
    // by 60000 bytes.
    file << "P6\n" << image.width << " " << image.height << "\n255\n";
    for (uint32_t pixel : image.pixels) {
        const char rgb[3] = {static_cast<char>(pixel >> 16), static_cast<char>(pixel >> 8),
                             static_cast<char>(pixel)};
        file.write(rgb, 3);
    }
    // A failed grab still writes a 0 by 0 header, but reports false.
    return image.width > 0 && static_cast<bool>(file);
}

void XSession::Close(unsigned long window) {
    // Zero-initialised, so every field not set below is 0.
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = m_impl->wmProtocols;
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(m_impl->wmDelete);
    event.xclient.data.l[1] = CurrentTime;
    // With no event mask the event goes to the client that created the window, which closes it as
    // if the window manager had asked.
    XSendEvent(m_impl->display, window, False, NoEventMask, &event);
    // Flushes and waits, so the request has reached the server before Close returns.
    XSync(m_impl->display, False);
}

bool XSession::Activate(unsigned long window) {
    // windowfocus runs only if windowactivate succeeded; --sync makes each wait for its effect, so
    // the next input lands in this window.
    return Xdotool({"windowactivate", "--sync", Hex(window)}) &&
           Xdotool({"windowfocus", "--sync", Hex(window)});
}

bool XSession::DoubleClick(unsigned long window, int x, int y) {
    // No --sync: it waits forever when the pointer is already there.
    return Xdotool({"mousemove", "--window", Hex(window), std::to_string(x), std::to_string(y),
                    "sleep", "0.1", "click", "--repeat", "2", "--delay", "80", "1"});
}

bool XSession::Click(unsigned long window, int x, int y) {
    return Xdotool({"mousemove", "--window", Hex(window), std::to_string(x), std::to_string(y),
                    "sleep", "0.1", "click", "1"});
}

bool XSession::Key(const std::string& keys) {
    // keys goes to xdotool as one argument, such as "ctrl+a"; the 30 ms delay spaces its
    // keystrokes.
    return Xdotool({"key", "--delay", "30", keys});
}

// The "--" ends xdotool's options, so text starting with a dash is typed; at 150 ms a character,
// about 33 characters fit in the 5000 ms Xdotool passes to ChildProcess::Run.
bool XSession::Type(const std::string& text) {
    // A character missing from the keyboard map is typed through a key that xdotool
    // remaps for it; the program must have read the new map before the next one.
    return Xdotool({"type", "--delay", "150", "--", text});
}

bool XSession::Move(unsigned long window, int x, int y) {
    return Xdotool({"windowmove", "--sync", Hex(window), std::to_string(x), std::to_string(y)});
}

std::string XSession::Clipboard() {
    // The UTF8_STRING target asks the selection owner for UTF-8, so non-ASCII text arrives intact.
    return ChildProcess::Run({"xclip", "-o", "-selection", "clipboard", "-t", "UTF8_STRING"},
                             std::chrono::milliseconds(5000))
        .out;
}

bool XSession::SetClipboard(const std::string& text) {
    char path[] = "/tmp/dravik-e2e-clipXXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) {
        return false;
    }
    const ssize_t written = write(fd, text.data(), text.size());
    close(fd);
    // A short write counts as failure, and xclip is then not started.
    bool ok = written == static_cast<ssize_t>(text.size());
    if (ok) {
        // xclip forks a daemon that owns the selection; the command itself returns at once.
        ChildProcess xclip({"xclip", "-i", "-selection", "clipboard", "-t", "UTF8_STRING", path},
                           ChildProcess::Options{});
        // Waits only for the foreground xclip, which exits once its daemon has taken the
        // selection; status 0 is success.
        ok = xclip.Wait(std::chrono::milliseconds(5000)) == 0;
    }
    // The temporary file is removed whether or not xclip ran.
    unlink(path);
    return ok;
}

std::string XSession::CopyTextAt(unsigned long window, int x, int y) {
    // A sentinel that lets the poll below tell a fresh copy from old clipboard text, even text
    // equal to the last copy.
    SetClipboard("(nothing copied)");
    Activate(window);
    // The click puts the focus into the control at (x, y); no step's result is checked, since the
    // clipboard poll shows whether they worked.
    Click(window, x, y);
    Key("ctrl+a");
    Key("ctrl+c");
    // Polls up to 50 times with 50 ms pauses, about 2.5 s plus xclip's own time, for ctrl+c to
    // reach the clipboard; after that the last read is returned, which may still be the sentinel.
    for (int i = 0; i < 50; ++i) {
        const std::string text = Clipboard();
        if (text != "(nothing copied)") {
            return text;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return Clipboard();
}

bool XSession::Minimize(unsigned long window) {
    // --sync waits until the window is actually minimized before returning.
    return Xdotool({"windowminimize", "--sync", Hex(window)});
}
