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

DisplayPtr open_display() { return DisplayPtr(XOpenDisplay(nullptr)); }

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
