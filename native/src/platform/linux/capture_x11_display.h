#pragma once
// Helpers shared by the X11 capture files: an owned connection and a scoped trap
// for X errors on that connection.
#include <X11/Xlib.h>

#include <memory>

namespace pictorn::platform::x11 {

struct DisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

// A connection of our own to $DISPLAY; null when none can be opened.
DisplayPtr open_display();

// While alive, X errors raised on `display` by this thread are recorded instead of
// reaching the process-wide handler (GDK's, or Xlib's default which exits).
// Errors of other connections go on to the handler that was installed before.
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

}  // namespace pictorn::platform::x11
