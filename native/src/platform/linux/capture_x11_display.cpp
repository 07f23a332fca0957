#include "platform/linux/capture_x11_display.h"

#include <algorithm>
#include <mutex>
#include <vector>

// Xlib's internal header declares the per-connection hooks; it also defines min/max.
#include <X11/Xlibint.h>
#undef min
#undef max

namespace pictorn::platform::x11 {
namespace {

// Errors are caught per connection through Xlib's extension error hook, never by
// swapping the process-wide handler: GDK and WebKit swap that one on the main
// thread, and interleaved swaps from our threads could leave a stale handler in
// place. Xlib runs the hook on the thread that reads the error, the one in XSync.
thread_local Display* trapped_display = nullptr;
thread_local bool trapped_error = false;

std::mutex hooked_mutex;
std::vector<Display*> hooked;  // connections whose errors pass through on_error first

int on_error(Display* display, xError*, XExtCodes*, int* result) {
    if (display != trapped_display) return 0;  // not trapped: the process-wide handler decides
    trapped_error = true;
    *result = 0;
    return 1;
}

int on_close(Display* display, XExtCodes*) {
    std::lock_guard lock(hooked_mutex);
    std::erase(hooked, display);
    return 0;
}

void hook_errors(Display* display) {
    std::lock_guard lock(hooked_mutex);
    if (std::find(hooked.begin(), hooked.end(), display) != hooked.end()) return;
    XExtCodes* codes = XAddExtension(display);
    if (codes == nullptr) return;
    XESetError(display, codes->extension, on_error);
    XESetCloseDisplay(display, codes->extension, on_close);
    hooked.push_back(display);
}

}  // namespace

CaptureConnection& CaptureConnection::shared() {
    static CaptureConnection connection;
    return connection;
}

Display* CaptureConnection::display() {
    if (!display_) display_ = XOpenDisplay(nullptr);
    return display_;
}

bool root_size(Display* display, int& width, int& height) {
    Window root = None;
    int x = 0, y = 0;
    unsigned w = 0, h = 0, border = 0, depth = 0;
    if (!XGetGeometry(display, DefaultRootWindow(display), &root, &x, &y, &w, &h, &border, &depth)) return false;
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    return true;
}

ErrorTrap::ErrorTrap(Display* display) : display_(display) {
    hook_errors(display_);
    XSync(display_, False);
    trapped_display = display_;
    trapped_error = false;
}

ErrorTrap::~ErrorTrap() {
    XSync(display_, False);
    trapped_display = nullptr;
}

bool ErrorTrap::failed() {
    XSync(display_, False);
    return trapped_error;
}

}  // namespace pictorn::platform::x11
