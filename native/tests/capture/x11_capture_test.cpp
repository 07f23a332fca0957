// The X11 capture backend against a real (virtual) X server.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/capture.h"
#include "platform/overlay_placement.h"

// After gtest: Xlib's macros (None, Bool, Status) clash with its templates.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include "x11_test_window.h"

namespace pictorn::platform {
namespace {

struct Rgb {
    uint8_t r, g, b;
};

class X11Capture : public ::testing::Test {
protected:
    void SetUp() override {
        display_ = XOpenDisplay(nullptr);
        ASSERT_NE(display_, nullptr) << "needs DISPLAY (run under with-xvfb)";
    }
    void TearDown() override {
        if (window_) XDestroyWindow(display_, window_);
        XCloseDisplay(display_);
    }

    // A window that no window manager moves, painted in four coloured quadrants.
    void show_quadrant_window(int x, int y, int width, int height, const Rgb (&colours)[4]) {
        window_ = testing::show_exposed_window(display_, x, y, width, height, 0);
        GC gc = XCreateGC(display_, window_, 0, nullptr);
        for (int i = 0; i < 4; ++i) {
            XSetForeground(display_, gc, (colours[i].r << 16) | (colours[i].g << 8) | colours[i].b);
            XFillRectangle(display_, window_, gc, (i % 2) * width / 2, (i / 2) * height / 2, width / 2,
                           height / 2);
        }
        XFreeGC(display_, gc);
        XSync(display_, False);
    }

    void set_cardinals(Window window, const char* name, Atom type, const long* values, int count) {
        XChangeProperty(display_, window, XInternAtom(display_, name, False), type, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(values), count);
        XSync(display_, False);
    }

    Display* display_ = nullptr;
    Window window_ = 0;
};

TEST_F(X11Capture, GrabHoldsTheWholeScreenWithAWindowsPixelsInPlace) {
    const Rgb colours[4] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {200, 100, 50}};
    show_quadrant_window(100, 50, 200, 100, colours);

    Result<ScreenGrab> grab = grab_virtual_screen();
    ASSERT_TRUE(grab.ok()) << grab.error();
    const int screen = DefaultScreen(display_);
    EXPECT_EQ(grab->x, 0);
    EXPECT_EQ(grab->y, 0);
    ASSERT_EQ(grab->width, static_cast<uint32_t>(DisplayWidth(display_, screen)));
    ASSERT_EQ(grab->height, static_cast<uint32_t>(DisplayHeight(display_, screen)));
    ASSERT_GE(grab->stride, size_t{grab->width} * 4);
    ASSERT_GE(grab->size, grab->stride * grab->height);

    auto pixel = [&](int x, int y) { return grab->rgba + grab->stride * y + x * 4; };
    const struct {
        int x, y, quadrant;
    } probes[] = {{100, 50, 0}, {199, 99, 0}, {200, 50, 1}, {299, 99, 1},
                  {100, 100, 2}, {199, 149, 2}, {200, 100, 3}, {299, 149, 3}};
    for (const auto& probe : probes) {
        const uint8_t* p = pixel(probe.x, probe.y);
        const Rgb& want = colours[probe.quadrant];
        EXPECT_EQ((std::array<int, 4>{p[0], p[1], p[2], p[3]}), (std::array<int, 4>{want.r, want.g, want.b, 255}))
            << "at " << probe.x << "," << probe.y;
    }
    for (uint32_t y = 0; y < grab->height; y += 7) {
        for (uint32_t x = 0; x < grab->width; x += 13) ASSERT_EQ(pixel(x, y)[3], 255);
    }
}

TEST_F(X11Capture, MetricsAreTheRootWindow) {
    const int screen = DefaultScreen(display_);
    VirtualScreen metrics = virtual_screen_metrics();
    EXPECT_EQ(metrics.x, 0);
    EXPECT_EQ(metrics.y, 0);
    EXPECT_EQ(metrics.width, DisplayWidth(display_, screen));
    EXPECT_EQ(metrics.height, DisplayHeight(display_, screen));
}

TEST_F(X11Capture, ActiveWindowFrameIncludesTheFrameExtents) {
    const Rgb colours[4] = {};
    show_quadrant_window(300, 200, 400, 250, colours);
    const Window root = DefaultRootWindow(display_);
    const long active[1] = {static_cast<long>(window_)};
    set_cardinals(root, "_NET_ACTIVE_WINDOW", XA_WINDOW, active, 1);

    std::optional<DesktopRect> bare = foreground_window_frame();
    ASSERT_TRUE(bare.has_value());
    EXPECT_EQ(bare->left, 300);
    EXPECT_EQ(bare->top, 200);
    EXPECT_EQ(bare->right, 700);
    EXPECT_EQ(bare->bottom, 450);

    const long extents[4] = {5, 6, 30, 7};  // left, right, top, bottom
    set_cardinals(window_, "_NET_FRAME_EXTENTS", XA_CARDINAL, extents, 4);
    std::optional<DesktopRect> framed = foreground_window_frame();
    ASSERT_TRUE(framed.has_value());
    EXPECT_EQ(framed->left, 295);
    EXPECT_EQ(framed->top, 170);
    EXPECT_EQ(framed->right, 706);
    EXPECT_EQ(framed->bottom, 457);

    // A stale id (the window is gone) gives no frame rather than an X error.
    XDestroyWindow(display_, window_);
    window_ = 0;
    XSync(display_, False);
    EXPECT_FALSE(foreground_window_frame().has_value());

    const long none[1] = {0};
    set_cardinals(root, "_NET_ACTIVE_WINDOW", XA_WINDOW, none, 1);
    EXPECT_FALSE(foreground_window_frame().has_value());
}

TEST_F(X11Capture, WithoutAnActiveWindowTheFocusedTopLevelIsTheForegroundWindow) {
    const Window root = DefaultRootWindow(display_);
    XDeleteProperty(display_, root, XInternAtom(display_, "_NET_ACTIVE_WINDOW", False));
    // A top-level "frame" holding a client window, as a reparenting window manager
    // leaves them, and a second top-level elsewhere.
    window_ = testing::show_exposed_window(display_, 200, 100, 300, 200, 0);
    const Window client = XCreateSimpleWindow(display_, window_, 5, 20, 290, 175, 0, 0, 0);
    XMapWindow(display_, client);
    const Window other = testing::show_exposed_window(display_, 600, 400, 120, 80, 0);
    XSync(display_, False);

    struct Case {
        const char* what;
        Window focus;
        int pointer_x, pointer_y;
        std::optional<DesktopRect> frame;
    };
    const Case cases[] = {
        {"focus in the client: the frame around it", client, 0, 0, DesktopRect{200, 100, 500, 300}},
        {"focus on a top-level", other, 0, 0, DesktopRect{600, 400, 720, 480}},
        {"focus follows the pointer", PointerRoot, 250, 150, DesktopRect{200, 100, 500, 300}},
        {"focus follows the pointer, over the root", PointerRoot, 10, 10, std::nullopt},
        {"no focus", None, 0, 0, std::nullopt},
        {"focus on the root", root, 0, 0, std::nullopt},
    };
    for (const Case& c : cases) {
        XWarpPointer(display_, None, root, 0, 0, 0, 0, c.pointer_x, c.pointer_y);
        XSetInputFocus(display_, c.focus, RevertToNone, CurrentTime);
        XSync(display_, False);
        const std::optional<DesktopRect> frame = foreground_window_frame();
        ASSERT_EQ(frame.has_value(), c.frame.has_value()) << c.what;
        if (!frame) continue;
        EXPECT_EQ((std::array<int32_t, 4>{frame->left, frame->top, frame->right, frame->bottom}),
                  (std::array<int32_t, 4>{c.frame->left, c.frame->top, c.frame->right, c.frame->bottom}))
            << c.what;
    }

    // A window manager's answer wins over the focus, also when it names no window.
    const long none[1] = {0};
    set_cardinals(root, "_NET_ACTIVE_WINDOW", XA_WINDOW, none, 1);
    XSetInputFocus(display_, other, RevertToNone, CurrentTime);
    XSync(display_, False);
    EXPECT_FALSE(foreground_window_frame().has_value());
    XDeleteProperty(display_, root, XInternAtom(display_, "_NET_ACTIVE_WINDOW", False));
    XSetInputFocus(display_, PointerRoot, RevertToNone, CurrentTime);
    XDestroyWindow(display_, other);
    XSync(display_, False);
}

TEST_F(X11Capture, TwoRandrMonitorsGiveTwoRecordsAndTwoLines) {
    ASSERT_EQ(std::system("xrandr --setmonitor pictorn-left 960/254x1080/286+0+0 screen >/dev/null 2>&1 && "
                          "xrandr --setmonitor pictorn-right 960/254x1080/286+960+0 none >/dev/null 2>&1"),
              0);
    ::testing::internal::CaptureStdout();
    std::vector<MonitorInfo> monitors = list_monitors();
    const std::string out = ::testing::internal::GetCapturedStdout();
    std::system("xrandr --delmonitor pictorn-right >/dev/null 2>&1; xrandr --delmonitor pictorn-left >/dev/null 2>&1");

    ASSERT_EQ(monitors.size(), 2u);
    EXPECT_EQ(monitors[0].name, "pictorn-left");
    EXPECT_EQ(monitors[0].x, 0);
    EXPECT_EQ(monitors[0].width, 960u);
    EXPECT_EQ(monitors[0].height, 1080u);
    EXPECT_EQ(monitors[1].name, "pictorn-right");
    EXPECT_EQ(monitors[1].x, 960);
    EXPECT_EQ(monitors[1].y, 0);
    const std::string line = "GetDpiForMonitor res=Err(Xft.dpi is not set), dpi_x=96, dpi_y=96\n";
    EXPECT_EQ(out, line + line);
    EXPECT_EQ(monitors[0].scale_factor, 1.0);
}

TEST_F(X11Capture, PrimaryIsRandrsElseTheMonitorAtTheRootOrigin) {
    struct Placed {
        const char* name;  // a leading "*" marks RandR's primary
        const char* geometry;
    };
    struct Case {
        const char* what;
        Placed first;   // on no output
        Placed second;  // on the screen's output
        std::vector<std::pair<std::string, bool>> expected;  // name, primary
    };
    const Case cases[] = {
        {"none primary, origin listed second", {"pictorn-right", "960/254x1080/286+960+0"},
         {"pictorn-left", "960/254x1080/286+0+0"}, {{"pictorn-right", false}, {"pictorn-left", true}}},
        {"none primary, none at the origin", {"pictorn-a", "960/254x1080/286+100+0"},
         {"pictorn-b", "960/254x1080/286+960+100"}, {{"pictorn-a", true}, {"pictorn-b", false}}},
        {"RandR's primary away from the origin", {"pictorn-a", "960/254x1080/286+0+0"},
         {"*pictorn-b", "960/254x1080/286+960+0"}, {{"pictorn-b", true}, {"pictorn-a", false}}},
    };
    auto set_monitor = [](const Placed& monitor, const char* output) {
        const std::string command = std::string("xrandr --setmonitor '") + monitor.name + "' " +
                                    monitor.geometry + " " + output + " >/dev/null 2>&1";
        return std::system(command.c_str());
    };
    for (const Case& c : cases) {
        ASSERT_EQ(set_monitor(c.first, "none"), 0) << c.what;
        ASSERT_EQ(set_monitor(c.second, "screen"), 0) << c.what;
        ::testing::internal::CaptureStdout();
        std::vector<MonitorInfo> monitors = list_monitors();
        ::testing::internal::GetCapturedStdout();
        for (const auto& [name, primary] : c.expected)
            std::system(("xrandr --delmonitor " + name + " >/dev/null 2>&1").c_str());

        ASSERT_EQ(monitors.size(), c.expected.size()) << c.what;
        for (size_t i = 0; i < monitors.size(); ++i) {
            EXPECT_EQ(monitors[i].name, c.expected[i].first) << c.what;
            EXPECT_EQ(monitors[i].is_primary, c.expected[i].second) << c.what << ": " << monitors[i].name;
        }
    }
}

// Desktop coordinates have their (0, 0) at the primary monitor's corner, wherever
// it lies on the root window; the overlay is still laid over the whole root.
TEST_F(X11Capture, DesktopCoordinatesStartAtThePrimaryMonitor) {
    struct Case {
        const char* what;
        std::vector<testing::ArrangedMonitors::Monitor> monitors;
        int origin_x, origin_y;                                    // the primary's corner on the root
    };
    const Case cases[] = {
        {"primary on the right",
         {{"pictorn-left", "960/254x1080/286+0+0"}, {"*pictorn-right", "960/254x1080/286+960+0"}}, 960, 0},
        {"primary right and below",
         {{"pictorn-top", "960/254x540/143+0+0"}, {"*pictorn-low", "960/254x540/143+960+540"}}, 960, 540},
        {"primary at the root's corner",
         {{"*pictorn-left", "960/254x1080/286+0+0"}, {"pictorn-right", "960/254x1080/286+960+0"}}, 0, 0},
    };
    const int screen = DefaultScreen(display_);
    const int root_width = DisplayWidth(display_, screen);
    const int root_height = DisplayHeight(display_, screen);
    const Rgb colours[4] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {200, 100, 50}};
    show_quadrant_window(1000, 600, 200, 100, colours);
    const long active[1] = {static_cast<long>(window_)};
    set_cardinals(DefaultRootWindow(display_), "_NET_ACTIVE_WINDOW", XA_WINDOW, active, 1);

    for (const Case& c : cases) {
        testing::ArrangedMonitors arranged(c.monitors);
        ASSERT_TRUE(arranged.ok()) << c.what;

        ::testing::internal::CaptureStdout();
        const std::vector<MonitorInfo> monitors = list_monitors();
        ::testing::internal::GetCapturedStdout();
        ASSERT_EQ(monitors.size(), c.monitors.size()) << c.what;
        for (const MonitorInfo& monitor : monitors) {
            SCOPED_TRACE(std::string(c.what) + ": " + monitor.name);
            const auto placed = std::find_if(c.monitors.begin(), c.monitors.end(), [&](const auto& arranged) {
                return arranged.name == monitor.name || arranged.name == "*" + monitor.name;
            });
            ASSERT_NE(placed, c.monitors.end());
            int root_x = 0, root_y = 0;
            const char* corner = placed->geometry.c_str() + placed->geometry.find('+');
            ASSERT_EQ(std::sscanf(corner, "+%d+%d", &root_x, &root_y), 2);
            EXPECT_EQ(monitor.x, root_x - c.origin_x);
            EXPECT_EQ(monitor.y, root_y - c.origin_y);
            EXPECT_EQ(monitor.is_primary, placed->name[0] == '*');
        }

        const VirtualScreen metrics = virtual_screen_metrics();
        EXPECT_EQ((std::array<int32_t, 4>{metrics.x, metrics.y, metrics.width, metrics.height}),
                  (std::array<int32_t, 4>{-c.origin_x, -c.origin_y, root_width, root_height}))
            << c.what;

        {
            Result<ScreenGrab> grab = grab_virtual_screen();
            ASSERT_TRUE(grab.ok()) << grab.error();
            EXPECT_EQ(grab->x, -c.origin_x) << c.what;
            EXPECT_EQ(grab->y, -c.origin_y) << c.what;
            // The image still starts at the root's corner: the window's pixels stay put.
            const uint8_t* pixel = grab->rgba + grab->stride * 600 + 1000 * 4;
            EXPECT_EQ((std::array<int, 3>{pixel[0], pixel[1], pixel[2]}), (std::array<int, 3>{255, 0, 0}))
                << c.what;
        }

        std::optional<DesktopRect> frame = foreground_window_frame();
        ASSERT_TRUE(frame.has_value()) << c.what;
        EXPECT_EQ((std::array<int32_t, 4>{frame->left, frame->top, frame->right, frame->bottom}),
                  (std::array<int32_t, 4>{1000 - c.origin_x, 600 - c.origin_y, 1200 - c.origin_x, 700 - c.origin_y}))
            << c.what;

        std::array<int32_t, 4> placed{};
        const OverlayWindow overlay{nullptr, [&placed](int32_t x, int32_t y, int32_t width, int32_t height) {
                                        placed = {x, y, width, height};
                                    }};
        place_overlay_client_area(overlay, metrics.x, metrics.y, metrics.width, metrics.height);
        EXPECT_EQ(placed, (std::array<int32_t, 4>{0, 0, root_width, root_height})) << c.what;
    }
    XDeleteProperty(display_, DefaultRootWindow(display_), XInternAtom(display_, "_NET_ACTIVE_WINDOW", False));
}

TEST_F(X11Capture, ScaleComesFromXftDpi) {
    ASSERT_EQ(std::system("echo 'Xft.dpi: 144' | xrdb -merge"), 0);
    ::testing::internal::CaptureStdout();
    std::vector<MonitorInfo> monitors = list_monitors();
    const std::string out = ::testing::internal::GetCapturedStdout();
    std::system("xrdb -remove");

    ASSERT_EQ(monitors.size(), 1u);
    EXPECT_EQ(monitors[0].scale_factor, 1.5);
    // Xvfb's one output is not marked primary; the monitor at the origin stands in.
    EXPECT_TRUE(monitors[0].is_primary);
    EXPECT_EQ(out, "GetDpiForMonitor res=Ok, dpi_x=144, dpi_y=144\n");
}

}  // namespace
}  // namespace pictorn::platform
