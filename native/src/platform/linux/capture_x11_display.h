#pragma once
// Helpers shared by the X11 capture files: the connection captures use, and a
// scoped trap for X errors on it.
#include <X11/Xlib.h>

#include <mutex>

namespace pictorn::platform::x11 {

// One connection of our own to $DISPLAY, opened on first use and kept: opening a
// connection and mapping a fresh shared-memory segment cost more per capture than
// the copy itself. Every use holds the lock.
class CaptureConnection {
public:
    static CaptureConnection& shared();

    std::unique_lock<std::mutex> lock() { return std::unique_lock(mutex_); }
    // Null when no connection can be opened (then tried again next time).
    Display* display();

private:
    std::mutex mutex_;
    Display* display_ = nullptr;
};

// While alive, X errors raised on `display` by this thread are recorded instead of
// reaching the process-wide handler (GDK's, or Xlib's default which exits).
// The process-wide handler itself is never swapped.
class ErrorTrap {
public:
    explicit ErrorTrap(Display* display);
    ~ErrorTrap();
    ErrorTrap(const ErrorTrap&) = delete;
    ErrorTrap& operator=(const ErrorTrap&) = delete;

    // Flushes the connection and tells whether any error was seen so far.
    bool failed();

private:
    Display* display_;
};

// The root window's current size (it follows RandR changes, unlike the size the
// connection saw when it was opened); false when it cannot be read.
bool root_size(Display* display, int& width, int& height);

struct RootPoint {
    int x = 0;
    int y = 0;
};

// Where the desktop's (0, 0), the primary monitor's top-left corner, lies on the
// root window. The capture speaks desktop coordinates, X speaks root ones; the
// two differ when a monitor lies left of or above the primary.
RootPoint desktop_origin(Display* display);

}  // namespace pictorn::platform::x11
