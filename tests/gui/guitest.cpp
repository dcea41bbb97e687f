/*
 * Helpers that GUI tests share: showing a window and waiting until it is active and focused,
 * reading a window's pixels back from the X server, locating dark pixels in such an image,
 * destroying a window and letting its deferred deletion run, and switching the C locale for one
 * scope.
 */
#include "guitest.h"

#include <wx/app.h>
#include <wx/evtloop.h>

#include <clocale>
#include <memory>

#include "app.h"

// After the program's headers: Xlib defines macros (Status, None) that its names would meet.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace guitest {

testing::AssertionResult ShowAndFocus(wxTopLevelWindow* window, wxWindow* focus) {
    window->Show(true);
    window->Raise();
    const std::string name = "the window \"" + window->GetTitle().ToStdString() + "\"";
    testing::AssertionResult active = WaitFor(name + " to be shown and active", [window] {
        return window->IsShownOnScreen() && window->IsActive();
    });
    // When the window never becomes active, focus is not tried, so the failure names the window
    // rather than the focus.
    if (!active || !focus) return active;
    focus->SetFocus();
    return WaitFor("the focus to reach " + focus->GetName().ToStdString() + " in " + name,
                   [focus] { return wxWindow::FindFocus() == focus; });
}

wxImage GrabClient(wxWindow* window) {
    const wxSize size = window->GetClientSize();
    // An empty client area gives the same invalid image as a failed read.
    if (size.x <= 0 || size.y <= 0) return wxImage();
    const wxPoint origin = window->ClientToScreen(wxPoint(0, 0));

    // Read straight from the X server's root window: the display has no compositor, so
    // that is what is on screen.
    std::unique_ptr<Display, int (*)(Display*)> display(XOpenDisplay(nullptr), XCloseDisplay);
    if (!display) return wxImage();
    XImage* shot = XGetImage(display.get(), DefaultRootWindow(display.get()), origin.x, origin.y,
                             size.x, size.y, AllPlanes, ZPixmap);
    if (!shot) return wxImage();
    wxImage image(size.x, size.y);
    for (int y = 0; y < size.y; ++y) {
        for (int x = 0; x < size.x; ++x) {
            const unsigned long pixel = XGetPixel(shot, x, y);
            // Each channel is masked, then shifted down; 0x336699 gives red 0x33, green 0x66, blue
            // 0x99.
            image.SetRGB(x, y, (pixel & shot->red_mask) >> 16, (pixel & shot->green_mask) >> 8,
                         pixel & shot->blue_mask);
        }
    }
    XDestroyImage(shot);
    return image;
}

bool IsInk(const wxImage& image, int x, int y) {
    // Ink depends on the darkest channel alone: (200, 200, 150) counts as ink because its blue is
    // below 160.
    const int darkest = std::min({image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y)});
    return darkest < 160;
}

wxRect InkBounds(const wxImage& image, const wxRect& area) {
    // Clipping keeps IsInk from reading outside the image when area reaches past its edges.
    const wxRect clipped = area.Intersect(wxRect(0, 0, image.GetWidth(), image.GetHeight()));
    wxRect bounds;
    for (int y = clipped.GetTop(); y <= clipped.GetBottom(); ++y) {
        for (int x = clipped.GetLeft(); x <= clipped.GetRight(); ++x) {
            if (!IsInk(image, x, y)) continue;
            bounds = bounds.IsEmpty() ? wxRect(x, y, 1, 1) : bounds.Union(wxRect(x, y, 1, 1));
        }
    }
    return bounds;
}

void DestroyNow(wxWindow* window) {
    if (!window) return;
    // Destroy only schedules the deletion; the flush lets the event loop carry it out.
    window->Destroy();
    Flush(50ms);
}

ScopedLocale::ScopedLocale(const char* name) {
    const char* current = std::setlocale(LC_ALL, nullptr);
    // The "C" fallback gives the destructor a locale to restore when the query returns null.
    m_previous = current ? current : "C";
    m_ok = std::setlocale(LC_ALL, name) != nullptr;
}

ScopedLocale::~ScopedLocale() {
    std::setlocale(LC_ALL, m_previous.c_str());
}

vemba::Services AppServices() {
    return wxGetApp().WindowServices();
}

}  // namespace guitest
