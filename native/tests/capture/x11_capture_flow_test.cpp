// The capture flow on a real (virtual) X server: capture_screen's reply and the
// exclusivity of begin_capture under simultaneous triggers.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <map>
#include <latch>
#include <thread>

#include "encode/data_url.h"
#include "encode/png.h"
#include "fakes/capture_fake_host.h"
#include "fakes/temp_config.h"
#include "config/config_manager.h"
#include "lib/capture_commands.h"
#include "lib/commands.h"
#include "lib/capture_trigger.h"

// After gtest: Xlib's macros clash with its templates.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include "x11_test_window.h"

namespace pictorn {
namespace {

// The real screen, but the reveal fallback is kept instead of started, so no
// thread outlives the test or sleeps.
class RealScreen : public CaptureEnvironment {
public:
    Result<platform::ScreenGrab> grab_virtual_screen() override { return system_->grab_virtual_screen(); }
    std::vector<MonitorInfo> list_monitors() override { return system_->list_monitors(); }
    platform::VirtualScreen virtual_screen_metrics() override { return system_->virtual_screen_metrics(); }
    std::optional<platform::DesktopRect> foreground_window_frame() override {
        return system_->foreground_window_frame();
    }
    void place_overlay_client_area(host::Window& window, int32_t x, int32_t y, int32_t w, int32_t h) override {
        system_->place_overlay_client_area(window, x, y, w, h);
    }
    std::chrono::steady_clock::time_point now() override { return system_->now(); }
    void sleep_for(std::chrono::nanoseconds) override {}
    void run_detached(std::function<void()>) override { ++fallbacks; }

    std::atomic<int> fallbacks{0};

private:
    std::shared_ptr<CaptureEnvironment> system_ = system_capture_environment();
};

TEST(X11CaptureFlow, CaptureScreenReturnsAllKeysAndTheScreensPixels) {
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr) << "needs DISPLAY (run under with-xvfb)";
    const Window window = testing::show_exposed_window(display, 500, 300, 64, 48, 0x3366cc);
    XSync(display, False);

    ::testing::internal::CaptureStdout();
    Result<std::string> text = capture_screen();
    const std::string lines = ::testing::internal::GetCapturedStdout();
    XDestroyWindow(display, window);
    XCloseDisplay(display);
    ASSERT_TRUE(text.ok()) << text.error();
    std::optional<nlohmann::ordered_json> reply = nlohmann::ordered_json::parse(*text);

    std::vector<std::string> keys;
    for (const auto& item : reply->items()) keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"x", "y", "width", "height", "monitors", "data_url", "latency_ms",
                                              "format"}));
    EXPECT_EQ((*reply)["format"], "png");
    EXPECT_EQ((*reply)["x"], 0);
    EXPECT_GT((*reply)["latency_ms"].get<double>(), 0.0);
    ASSERT_EQ((*reply)["monitors"].size(), 1u);
    EXPECT_EQ(lines.rfind("GetDpiForMonitor res=", 0), 0u);

    Result<std::vector<uint8_t>> png = decode_data_url((*reply)["data_url"].get<std::string>());
    ASSERT_TRUE(png.ok()) << png.error();
    Result<DecodedImage> image = decode_png(*png);
    ASSERT_TRUE(image.ok()) << image.error();
    ASSERT_EQ(image->width, (*reply)["width"].get<uint32_t>());
    ASSERT_EQ(image->height, (*reply)["height"].get<uint32_t>());
    const std::vector<uint8_t> rgba = to_rgba8(*image);
    auto at = [&](uint32_t x, uint32_t y) {
        const uint8_t* p = &rgba[(size_t{image->width} * y + x) * 4];
        return std::vector<int>{p[0], p[1], p[2], p[3]};
    };
    EXPECT_EQ(at(500, 300), (std::vector<int>{0x33, 0x66, 0xcc, 255}));
    EXPECT_EQ(at(563, 347), (std::vector<int>{0x33, 0x66, 0xcc, 255}));
    EXPECT_NE(at(564, 348), (std::vector<int>{0x33, 0x66, 0xcc, 255}));
}

TEST(X11CaptureFlow, SimultaneousTriggersMakeOneCapture) {
    capture_active.store(false);
    fakes::CaptureFakeApp app;
    app.add_window("overlay");
    const AppConfig config = default_app_config("/tmp/pictorn-test");
    auto screen = std::make_shared<RealScreen>();

    constexpr int kTriggers = 2;
    std::latch start(kTriggers);
    std::vector<Result<void>> outcomes(kTriggers);
    std::vector<std::thread> triggers;
    for (int i = 0; i < kTriggers; ++i) {
        triggers.emplace_back([&, i] {
            start.arrive_and_wait();
            outcomes[i] = begin_capture(app, screen, config, "region");
        });
    }
    for (auto& trigger : triggers) trigger.join();

    for (const auto& outcome : outcomes) EXPECT_TRUE(outcome.ok()) << outcome.error();
    EXPECT_EQ(app.emitted.size(), 1u);
    EXPECT_EQ(screen->fallbacks.load(), 1);
    EXPECT_TRUE(capture_active.load());
    ASSERT_TRUE(close_overlay(app).ok());
    EXPECT_FALSE(capture_active.load());
}

// An overlay that keeps where it was laid.
class PlacedOverlay : public fakes::CaptureFakeWindow {
public:
    using CaptureFakeWindow::CaptureFakeWindow;
    Result<void> set_bounds(int32_t x, int32_t y, int32_t width, int32_t height) override {
        bounds.push_back({x, y, width, height});
        return {};
    }
    std::vector<std::array<int32_t, 4>> bounds;
};

// With the primary monitor right of another, capture_screen counts from the
// primary's corner, while the overlay and the window the page is told of stay
// where the screen shows them.
TEST(X11CaptureFlow, ThePrimaryMonitorsCornerIsTheOriginAndTheOverlayStaysPut) {
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr) << "needs DISPLAY (run under with-xvfb)";
    const int root_width = DisplayWidth(display, DefaultScreen(display));
    const int root_height = DisplayHeight(display, DefaultScreen(display));
    testing::ArrangedMonitors arranged(
        {{"pictorn-left", "960/254x1080/286+0+0"}, {"*pictorn-right", "960/254x1080/286+960+0"}});
    ASSERT_TRUE(arranged.ok());
    const Window window = testing::show_exposed_window(display, 1000, 600, 200, 100, 0x3366cc);
    const Atom active_atom = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
    const long active[1] = {static_cast<long>(window)};
    XChangeProperty(display, DefaultRootWindow(display), active_atom, XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(active), 1);
    XSync(display, False);

    ::testing::internal::CaptureStdout();
    Result<std::string> text = capture_screen();

    capture_active.store(false);
    fakes::CaptureFakeApp app;
    auto overlay = std::make_shared<PlacedOverlay>("overlay");
    app.windows["overlay"] = overlay;
    Result<void> begun = begin_capture(app, std::make_shared<RealScreen>(), default_app_config("/tmp/pictorn-test"),
                                       "window");
    ::testing::internal::GetCapturedStdout();
    (void)close_overlay(app);
    XDeleteProperty(display, DefaultRootWindow(display), active_atom);
    XDestroyWindow(display, window);
    XCloseDisplay(display);

    ASSERT_TRUE(text.ok()) << text.error();
    const nlohmann::json reply = nlohmann::json::parse(*text);
    EXPECT_EQ(reply["x"], -960);
    EXPECT_EQ(reply["y"], 0);
    EXPECT_EQ(reply["width"], root_width);
    std::map<std::string, std::pair<int, bool>> monitors;  // name: x, primary
    for (const auto& monitor : reply["monitors"]) monitors[monitor["name"]] = {monitor["x"], monitor["is_primary"]};
    EXPECT_EQ(monitors, (std::map<std::string, std::pair<int, bool>>{{"pictorn-left", {-960, false}},
                                                                   {"pictorn-right", {0, true}}}));

    ASSERT_TRUE(begun.ok()) << begun.error();
    ASSERT_FALSE(overlay->bounds.empty());
    for (const auto& bounds : overlay->bounds)
        EXPECT_EQ(bounds, (std::array<int32_t, 4>{0, 0, root_width, root_height}));
    ASSERT_EQ(app.emitted.size(), 1u);
    EXPECT_EQ(app.emitted[0].payload["captureData"]["windowBounds"],
              (nlohmann::json{{"x", 1000}, {"y", 600}, {"width", 200}, {"height", 100}}));
}

// The four rows of the command table, called as a page calls them.
TEST(X11CaptureFlow, CaptureCommandsAnswerThroughTheDispatcher) {
    capture_active.store(false);
    testing::TempConfig config;
    fakes::CaptureFakeApp app;
    // Not tied to the app's journal: the fallback thread may use it after the test.
    auto overlay = std::make_shared<fakes::CaptureFakeWindow>("overlay");
    app.windows["overlay"] = overlay;
    CommandContext context{app, config.manager, nullptr};

    auto call = [&](const std::string& name, nlohmann::json args) {
        std::string answer;
        host::Invocation invocation;
        invocation.command = name;
        invocation.args = std::move(args);
        invocation.resolve = [&](std::string text) { answer = "resolved " + text; };
        invocation.reject = [&](std::string text) { answer = "rejected " + text; };
        EXPECT_TRUE(dispatch_command(context, invocation)) << name;
        return answer;
    };

    ::testing::internal::CaptureStdout();
    const std::string captured = call("capture_screen", nlohmann::json::object());
    EXPECT_EQ(captured.rfind("resolved {\"x\":0,\"y\":0,\"width\":", 0), 0u) << captured.substr(0, 80);
    EXPECT_FALSE(capture_active.load());

    EXPECT_EQ(call("trigger_capture", {{"mode", nullptr}}), "resolved null");
    ::testing::internal::GetCapturedStdout();
    ASSERT_EQ(app.emitted.size(), 1u);
    EXPECT_EQ(app.emitted[0].name, "init-capture");
    EXPECT_EQ(app.emitted[0].payload["captureData"]["mode"], "region");
    EXPECT_TRUE(capture_active.load());

    EXPECT_EQ(call("trigger_capture", {{"mode", "window"}}), "resolved null");  // already active
    EXPECT_EQ(app.emitted.size(), 1u);

    EXPECT_EQ(call("reveal_overlay", nlohmann::json::object()), "resolved null");
    EXPECT_TRUE(overlay->visible);
    EXPECT_EQ(call("close_overlay", nlohmann::json::object()), "resolved null");
    EXPECT_FALSE(overlay->visible);
    EXPECT_FALSE(capture_active.load());

    overlay->hide_error = "the window no longer exists";
    capture_active.store(true);
    EXPECT_EQ(call("close_overlay", nlohmann::json::object()), "rejected \"the window no longer exists\"");
    EXPECT_TRUE(capture_active.load());
    capture_active.store(false);
}

}  // namespace
}  // namespace pictorn
