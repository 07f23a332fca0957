#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include "platform/linux/capture_x11_display.h"

namespace pictorn::platform::x11 {
namespace {

int global_calls = 0;
int count_error(Display*, XErrorEvent*) {
    ++global_calls;
    return 0;
}
int other_handler(Display*, XErrorEvent*) { return 0; }

// GDK and WebKit swap the process-wide handler on the main thread; a trap on
// another thread must neither lose their handler nor let its own errors reach it.
TEST(ErrorTrap, CatchesItsConnectionsErrorsAndLeavesTheProcessHandlerAlone) {
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    XErrorHandler before = XSetErrorHandler(count_error);
    {
        ErrorTrap trap(display);
        XSetErrorHandler(other_handler);  // someone else installs theirs meanwhile
        XMapWindow(display, 0x1fffffff);  // BadWindow
        EXPECT_TRUE(trap.failed());
        XSetErrorHandler(count_error);
    }
    EXPECT_EQ(global_calls, 0);
    {
        ErrorTrap trap(display);
        XSetErrorHandler(other_handler);
    }
    EXPECT_EQ(XSetErrorHandler(before), other_handler);

    XSetErrorHandler(count_error);
    XMapWindow(display, 0x1fffffff);  // outside a trap: the process-wide handler decides
    XSync(display, False);
    EXPECT_EQ(global_calls, 1);
    XSetErrorHandler(before);
    XCloseDisplay(display);
}

}  // namespace
}  // namespace pictorn::platform::x11
