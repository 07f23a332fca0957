#pragma once
// Windows for the grab tests on a real X server. Include after gtest: Xlib's
// macros (None, Bool, Status) clash with its templates.
#include <X11/Xlib.h>

namespace pictorn::testing {

// An override-redirect window (no window manager moves it) in `background`,
// returned once the server has exposed it, so that a grab sees it.
inline Window show_exposed_window(Display* display, int x, int y, int width, int height, unsigned long background) {
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.background_pixel = background;
    attributes.event_mask = ExposureMask;
    const Window window = XCreateWindow(display, DefaultRootWindow(display), x, y, width, height, 0, CopyFromParent,
                                        InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel | CWEventMask,
                                        &attributes);
    XMapRaised(display, window);
    XEvent event;
    XWindowEvent(display, window, ExposureMask, &event);
    return window;
}

}  // namespace pictorn::testing
