#pragma once
// Windows and RandR monitors for the grab tests on a real X server. Include
// after gtest: Xlib's macros (None, Bool, Status) clash with its templates.
#include <X11/Xlib.h>

#include <cstdlib>
#include <string>
#include <vector>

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

// RandR monitors laid over the screen for as long as this lives.
class ArrangedMonitors {
public:
    struct Monitor {
        std::string name;      // a leading "*" marks RandR's primary
        std::string geometry;  // xrandr's WxH+X+Y, with or without millimetres
    };

    // The first monitor takes the screen's output, the others none. ok() tells
    // whether xrandr took them all.
    explicit ArrangedMonitors(const std::vector<Monitor>& monitors) {
        for (size_t i = 0; i < monitors.size(); ++i) {
            const Monitor& monitor = monitors[i];
            const std::string command = "xrandr --setmonitor '" + monitor.name + "' " + monitor.geometry +
                                        (i == 0 ? " screen" : " none") + " >/dev/null 2>&1";
            ok_ = ok_ && std::system(command.c_str()) == 0;
            names_.push_back(monitor.name[0] == '*' ? monitor.name.substr(1) : monitor.name);
        }
    }
    ~ArrangedMonitors() {
        for (auto name = names_.rbegin(); name != names_.rend(); ++name)
            std::system(("xrandr --delmonitor '" + *name + "' >/dev/null 2>&1").c_str());
    }
    ArrangedMonitors(const ArrangedMonitors&) = delete;
    ArrangedMonitors& operator=(const ArrangedMonitors&) = delete;

    bool ok() const { return ok_; }

private:
    bool ok_ = true;
    std::vector<std::string> names_;
};

}  // namespace pictorn::testing
