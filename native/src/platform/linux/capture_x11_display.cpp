#include "platform/linux/capture_x11_display.h"

#include <mutex>

namespace pictorn::platform::x11 {
namespace {

// The handler is process-wide, so swaps are serialised; the trapped connection
// and its error flag are per thread, since Xlib calls the handler on the thread
// that made the failing request.
std::mutex handler_mutex;
XErrorHandler previous_handler = nullptr;
thread_local Display* trapped_display = nullptr;
thread_local bool trapped_error = false;

int record_error(Display* display, XErrorEvent* event) {
    if (display == trapped_display) {
        trapped_error = true;
        return 0;
    }
    return previous_handler ? previous_handler(display, event) : 0;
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
    XSync(display_, False);
    handler_mutex.lock();
    trapped_display = display_;
    trapped_error = false;
    previous_handler = XSetErrorHandler(record_error);
}

ErrorTrap::~ErrorTrap() {
    XSync(display_, False);
    XSetErrorHandler(previous_handler);
    previous_handler = nullptr;
    trapped_display = nullptr;
    handler_mutex.unlock();
}

bool ErrorTrap::failed() {
    XSync(display_, False);
    return trapped_error;
}

}  // namespace pictorn::platform::x11
