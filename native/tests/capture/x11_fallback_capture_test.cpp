// The X11 grab without shared memory and with a 16-bit visual: a private X
// server that lacks MIT-SHM, so the plain XGetImage path and the per-pixel
// conversion run.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/capture.h"

// After gtest: Xlib's macros clash with its templates.
#include <X11/Xlib.h>

#include "x11_test_window.h"

namespace pictorn::platform {
namespace {

class PlainXServer : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        server_ = fork();
        ASSERT_GE(server_, 0);
        if (server_ == 0) {
            close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-noreset", "-extension",
                   "MIT-SHM", "-screen", "0", "320x240x16", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        // The server writes its display number once it accepts connections.
        std::string number;
        char c;
        while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        close(fds[0]);
        ASSERT_FALSE(number.empty()) << "Xvfb did not start";
        setenv("DISPLAY", (":" + number).c_str(), 1);
    }
    static void TearDownTestSuite() {
        if (server_ > 0) {
            kill(server_, SIGTERM);
            waitpid(server_, nullptr, 0);
        }
    }
    static pid_t server_;
};
pid_t PlainXServer::server_ = -1;

TEST_F(PlainXServer, GrabReadsSixteenBitPixelsWithoutSharedMemory) {
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    ASSERT_EQ(DefaultDepth(display, DefaultScreen(display)), 16);
    const Window window = testing::show_exposed_window(display, 20, 10, 40, 30, 0xF800);  // pure red in RGB 5-6-5
    GC gc = XCreateGC(display, window, 0, nullptr);
    XSetForeground(display, gc, 0x07E0);  // pure green
    XFillRectangle(display, window, gc, 20, 0, 20, 30);
    XFreeGC(display, gc);
    XSync(display, False);

    Result<ScreenGrab> grab = grab_virtual_screen();
    XCloseDisplay(display);
    ASSERT_TRUE(grab.ok()) << grab.error();
    ASSERT_EQ(grab->width, 320u);
    ASSERT_EQ(grab->height, 240u);
    ASSERT_EQ(grab->stride, 320u * 4);
    ASSERT_GE(grab->size, size_t{320} * 240 * 4);
    auto at = [&](int x, int y) {
        const uint8_t* p = grab->rgba + grab->stride * y + x * 4;
        return std::vector<int>{p[0], p[1], p[2], p[3]};
    };
    EXPECT_EQ(at(20, 10), (std::vector<int>{255, 0, 0, 255}));
    EXPECT_EQ(at(39, 39), (std::vector<int>{255, 0, 0, 255}));
    EXPECT_EQ(at(40, 10), (std::vector<int>{0, 255, 0, 255}));
    EXPECT_EQ(at(59, 39), (std::vector<int>{0, 255, 0, 255}));
    EXPECT_EQ(at(0, 0)[3], 255);
}

}  // namespace
}  // namespace pictorn::platform
