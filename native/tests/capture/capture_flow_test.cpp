// The portable capture flow with a scripted platform and a fake host.
#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "config/config_json.h"
#include "config/config_manager.h"
#include "encode/data_url.h"
#include "encode/png.h"
#include "fakes/capture_fake_environment.h"
#include "fakes/capture_fake_host.h"
#include "fakes/temp_config.h"
#include "lib/capture_commands.h"
#include "lib/capture_payloads.h"
#include "lib/capture_trigger.h"

namespace pictorn {
namespace {

using fakes::CaptureFakeApp;
using fakes::FakeCaptureEnvironment;
using fakes::FakeCaptureEnvironmentOwner;
using fakes::Placement;
using json = nlohmann::json;

std::vector<std::string> keys_of(const nlohmann::ordered_json& object) {
    std::vector<std::string> keys;
    for (const auto& item : object.items()) keys.push_back(item.key());
    return keys;
}

// ---- capture_virtual_screen, capture_on_thread, capture_screen ----

TEST(CaptureVirtualScreen, EncodesTheGrabAsAPngDataUrl) {
    FakeCaptureEnvironment environment;
    Result<CapturePayload> payload = capture_virtual_screen(environment);
    ASSERT_TRUE(payload.ok()) << payload.error();

    EXPECT_EQ(payload->x, -2);
    EXPECT_EQ(payload->y, 0);
    EXPECT_EQ(payload->width, 2u);
    EXPECT_EQ(payload->height, 2u);
    EXPECT_EQ(payload->format, "png");
    EXPECT_EQ(payload->latency_ms, 6.25);
    ASSERT_EQ(payload->monitors.size(), 2u);
    EXPECT_EQ(payload->monitors[1].name, "main");

    ASSERT_EQ(payload->data_url.rfind("data:image/png;base64,", 0), 0u);
    Result<std::vector<uint8_t>> png = decode_data_url(payload->data_url);
    ASSERT_TRUE(png.ok()) << png.error();
    Result<DecodedImage> image = decode_png(*png);
    ASSERT_TRUE(image.ok()) << image.error();
    EXPECT_EQ(image->width, 2u);
    EXPECT_EQ(to_rgba8(*image), environment.pixels);

    // The clock stops before the monitor list is taken.
    const std::vector<std::string> order = {"now", "grab", "now", "list_monitors"};
    EXPECT_EQ(environment.calls, order);
}

TEST(CaptureVirtualScreen, FailuresCarryTheirTexts) {
    FakeCaptureEnvironment failing;
    failing.grab_error = "Invalid virtual screen dimensions detected";
    Result<CapturePayload> failed = capture_virtual_screen(failing);
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error(), "Invalid virtual screen dimensions detected");

    FakeCaptureEnvironment short_buffer;
    short_buffer.short_by = 1;
    Result<CapturePayload> truncated = capture_virtual_screen(short_buffer);
    ASSERT_FALSE(truncated.ok());
    EXPECT_EQ(truncated.error(), "Failed to construct ImageBuffer from raw pixels");
}

TEST(CaptureOnThread, RunsOnAWorkerAndReportsAnAbnormalEndWithoutItsMessage) {
    FakeCaptureEnvironment environment;
    std::thread::id worker;
    struct Spy : FakeCaptureEnvironment {
        std::thread::id* seen;
        Result<platform::ScreenGrab> grab_virtual_screen() override {
            *seen = std::this_thread::get_id();
            return FakeCaptureEnvironment::grab_virtual_screen();
        }
    } spy;
    spy.seen = &worker;
    ASSERT_TRUE(capture_on_thread(spy).ok());
    EXPECT_NE(worker, std::this_thread::get_id());

    for (const char* message : {"boom", "something else entirely"}) {
        FakeCaptureEnvironment throwing;
        throwing.throw_in_grab = message;
        Result<CapturePayload> outcome = capture_on_thread(throwing);
        ASSERT_FALSE(outcome.ok());
        EXPECT_EQ(outcome.error(), kCapturePanicked);
        EXPECT_EQ(outcome.error().rfind("Capture thread panicked: ", 0), 0u);
    }

    FakeCaptureEnvironment failing;
    failing.grab_error = "GetDIBits failed to extract pixel data";
    EXPECT_EQ(capture_on_thread(failing).error(), "GetDIBits failed to extract pixel data");
}

TEST(CaptureScreen, ReplyHasEightKeysAndSevenKeyMonitors) {
    FakeCaptureEnvironment environment;
    environment.monitors[0].scale_factor = std::nan("");
    Result<std::string> text = capture_screen(environment);
    ASSERT_TRUE(text.ok()) << text.error();
    std::optional<nlohmann::ordered_json> reply = nlohmann::ordered_json::parse(*text);
    EXPECT_EQ(keys_of(*reply), (std::vector<std::string>{"x", "y", "width", "height", "monitors", "data_url",
                                                          "latency_ms", "format"}));
    EXPECT_EQ((*reply)["format"], "png");
    EXPECT_EQ((*reply)["x"], -2);
    ASSERT_TRUE((*reply)["monitors"].is_array());
    for (const auto& monitor : (*reply)["monitors"]) {
        EXPECT_EQ(keys_of(monitor), (std::vector<std::string>{"name", "x", "y", "width", "height", "scale_factor",
                                                               "is_primary"}));
    }
    EXPECT_TRUE((*reply)["monitors"][0]["scale_factor"].is_null());
    EXPECT_EQ((*reply)["monitors"][1]["scale_factor"], 1.5);
    EXPECT_EQ((*reply)["monitors"][1]["is_primary"], true);
    EXPECT_FALSE(capture_active.load());

    CapturePayload endless;
    endless.latency_ms = INFINITY;
    EXPECT_TRUE(json::parse(capture_payload_json(endless))["latency_ms"].is_null());
}

// ---- begin_capture ----

class BeginCapture : public ::testing::Test {
protected:
    void SetUp() override { capture_active.store(false); }
    void TearDown() override { capture_active.store(false); }

    Result<void> begin(std::string_view mode = "region") {
        return begin_capture(app, environment, config, mode);
    }

    CaptureFakeApp app;
    FakeCaptureEnvironmentOwner environment;
    AppConfig config = default_app_config("/tmp/pictorn-test");
};

TEST_F(BeginCapture, CapturesPlacesEmitsAndLeavesTheCaptureActive) {
    auto overlay = app.add_window("overlay");
    ASSERT_TRUE(begin().ok());

    EXPECT_TRUE(capture_active.load());
    ASSERT_EQ(app.emitted.size(), 1u);
    EXPECT_EQ(app.emitted[0].name, "init-capture");
    // Laid over the virtual screen with fresh metrics, then over the capture's rectangle.
    const std::vector<Placement> placed = {{"overlay", -2, 0, 2, 2}, {"overlay", -2, 0, 2, 2}};
    EXPECT_EQ(environment->placements, placed);
    EXPECT_EQ(environment->detached.size(), 1u);
    EXPECT_FALSE(overlay->visible);  // revealed later by the page or the fallback

    const json& data = app.emitted[0].payload["captureData"];
    EXPECT_EQ(data["mode"], "region");
    EXPECT_EQ(data["width"], 2);
    EXPECT_EQ(data["height"], 2);
    EXPECT_EQ(data["latencyMs"], 6.25);
    EXPECT_TRUE(data["windowBounds"].is_null());
    EXPECT_EQ(data["captureDataUrl"].get<std::string>().rfind("data:image/png;base64,", 0), 0u);
    EXPECT_EQ(app.emitted[0].payload["config"], json::parse(*app_config_to_json(config)));
}

TEST_F(BeginCapture, DoesNothingWhileTheOverlayShowsOrACaptureRuns) {
    auto overlay = app.add_window("overlay");
    overlay->visible = true;
    EXPECT_TRUE(begin().ok());
    EXPECT_FALSE(capture_active.load());

    overlay->visible = false;
    capture_active.store(true);
    EXPECT_TRUE(begin().ok());
    EXPECT_TRUE(capture_active.load());

    EXPECT_TRUE(environment->calls.empty());
    EXPECT_TRUE(app.emitted.empty());
    EXPECT_TRUE(environment->detached.empty());
    EXPECT_TRUE(environment->placements.empty());
}

TEST_F(BeginCapture, AFailingVisibilityQueryCountsAsHidden) {
    app.add_window("overlay")->visibility_fails = true;
    ASSERT_TRUE(begin().ok());
    EXPECT_EQ(app.emitted.size(), 1u);
}

TEST_F(BeginCapture, EachFailureClearsTheActiveFlag) {
    struct Case {
        const char* name;
        void (*arrange)(CaptureFakeApp&, FakeCaptureEnvironment&);
        const char* error;
    } cases[] = {
        {"capture", [](CaptureFakeApp&, FakeCaptureEnvironment& e) { e.grab_error = "Failed to create compatible bitmap"; },
         "Failed to create compatible bitmap"},
        {"overlay build", [](CaptureFakeApp& a, FakeCaptureEnvironment&) { a.build_error = "no web view"; },
         "no web view"},
        {"emit", [](CaptureFakeApp& a, FakeCaptureEnvironment&) { a.emit_error = "event loop gone"; },
         "event loop gone"},
    };
    for (const Case& c : cases) {
        CaptureFakeApp fresh_app;
        FakeCaptureEnvironmentOwner fresh_environment;
        c.arrange(fresh_app, *fresh_environment);
        capture_active.store(false);
        Result<void> outcome = begin_capture(fresh_app, fresh_environment, config, "region");
        ASSERT_FALSE(outcome.ok()) << c.name;
        EXPECT_EQ(outcome.error(), c.error) << c.name;
        EXPECT_FALSE(capture_active.load()) << c.name;
        EXPECT_TRUE(fresh_app.emitted.empty()) << c.name;
        EXPECT_TRUE(fresh_environment->detached.empty()) << c.name;
    }
    // ...so the next trigger captures again.
    app.add_window("overlay");
    ASSERT_TRUE(begin().ok());
    EXPECT_EQ(app.emitted.size(), 1u);
}

TEST_F(BeginCapture, WindowBoundsOnlyForWindowModeAndWindowsOverTwentyPixels) {
    using Rect = platform::DesktopRect;
    struct Case {
        std::string mode;
        std::optional<Rect> frame;
        platform::VirtualScreen screen;
        json bounds;
    } cases[] = {
        {"window", Rect{100, 50, 121, 71}, {0, 0, 1920, 1080}, {{"x", 100}, {"y", 50}, {"width", 21}, {"height", 21}}},
        {"window", Rect{100, 50, 120, 71}, {0, 0, 1920, 1080}, nullptr},
        {"window", Rect{100, 50, 121, 70}, {0, 0, 1920, 1080}, nullptr},
        {"window", Rect{-1800, -20, -1500, 300}, {-1920, -100, 3840, 1180},
         {{"x", 120}, {"y", 80}, {"width", 300}, {"height", 320}}},
        {"window", std::nullopt, {0, 0, 1920, 1080}, nullptr},
        {"Window", Rect{100, 50, 400, 400}, {0, 0, 1920, 1080}, nullptr},
        {"region", Rect{100, 50, 400, 400}, {0, 0, 1920, 1080}, nullptr},
        {"fullscreen", Rect{100, 50, 400, 400}, {0, 0, 1920, 1080}, nullptr},
        {"something", Rect{100, 50, 400, 400}, {0, 0, 1920, 1080}, nullptr},
    };
    for (const Case& c : cases) {
        CaptureFakeApp fresh_app;
        fresh_app.add_window("overlay");
        FakeCaptureEnvironmentOwner fresh_environment;
        fresh_environment->frame = c.frame;
        fresh_environment->metrics = c.screen;
        capture_active.store(false);
        ASSERT_TRUE(begin_capture(fresh_app, fresh_environment, config, c.mode).ok()) << c.mode;
        ASSERT_EQ(fresh_app.emitted.size(), 1u);
        const json& data = fresh_app.emitted[0].payload["captureData"];
        EXPECT_EQ(data["mode"], c.mode);
        EXPECT_EQ(data["windowBounds"], c.bounds) << c.mode;
        // Taken before the capture, while the overlay is still hidden.
        if (c.mode == "window") {
            EXPECT_EQ(fresh_environment->calls.front(), "foreground_window_frame");
        }
    }
}

TEST_F(BeginCapture, RebuildsAMissingOverlayAndPlacesItBeforeTheEvent) {
    ASSERT_TRUE(begin().ok());
    ASSERT_EQ(app.built.size(), 1u);
    const host::WindowOptions& options = app.built[0];
    EXPECT_EQ(options.label, "overlay");
    EXPECT_EQ(options.url, "overlay/overlay.html");
    EXPECT_EQ(options.title, "pictorn Overlay");
    EXPECT_FALSE(options.resizable);
    EXPECT_FALSE(options.visible);
    EXPECT_TRUE(options.transparent);
    EXPECT_FALSE(options.decorations);
    EXPECT_TRUE(options.alwaysOnTop);
    EXPECT_TRUE(options.skipTaskbar);
    EXPECT_FALSE(options.fullscreen);
    EXPECT_EQ(environment->placements.size(), 2u);
    EXPECT_EQ(app.journal.back(), "emit init-capture");
}

TEST_F(BeginCapture, InitCapturePayloadKeysInOrder) {
    InitCapturePayload payload{CaptureData{"window", "data:image/png;base64,AA==", 3, 4, NAN, WindowBounds{-1, 2, 30, 40}},
                               config};
    const std::string text = init_capture_payload_json(payload);
    nlohmann::ordered_json written = nlohmann::ordered_json::parse(text);
    EXPECT_EQ(keys_of(written), (std::vector<std::string>{"captureData", "config"}));
    EXPECT_EQ(keys_of(written["captureData"]), (std::vector<std::string>{"mode", "captureDataUrl", "width", "height",
                                                                          "latencyMs", "windowBounds"}));
    EXPECT_TRUE(written["captureData"]["latencyMs"].is_null());
    EXPECT_EQ(keys_of(written["captureData"]["windowBounds"]), (std::vector<std::string>{"x", "y", "width", "height"}));
    EXPECT_EQ(written["config"].dump(), *app_config_to_json(config));  // the compact form, unchanged
    EXPECT_EQ(written["captureData"]["captureDataUrl"], "data:image/png;base64,AA==");

    CaptureData quoted{"a \"b\"\n\u00e9", "x", 1, 1, 1.5, std::nullopt};
    EXPECT_EQ(json::parse(capture_data_json(quoted))["mode"], "a \"b\"\n\u00e9");
}

// ---- reveal fallback ----

TEST_F(BeginCapture, FallbackRevealsAfterOneSecondOnlyWhileTheCaptureIsActive) {
    struct Case {
        const char* name;
        void (*between)(CaptureFakeApp&);  // what happens during the second
        bool revealed;
    } cases[] = {
        {"page silent", [](CaptureFakeApp&) {}, true},
        {"page revealed", [](CaptureFakeApp& a) { ASSERT_TRUE(reveal_overlay(a).ok()); }, true},
        {"page closed", [](CaptureFakeApp& a) { ASSERT_TRUE(close_overlay(a).ok()); }, false},
        {"visibility fails", [](CaptureFakeApp& a) { a.window("overlay")->visibility_fails = true; }, true},
    };
    for (const Case& c : cases) {
        CaptureFakeApp fresh_app;
        auto overlay = fresh_app.add_window("overlay");
        FakeCaptureEnvironmentOwner fresh_environment;
        capture_active.store(false);
        ASSERT_TRUE(begin_capture(fresh_app, fresh_environment, config, "region").ok());
        c.between(fresh_app);
        overlay->calls.clear();
        fresh_environment->run_detached_tasks();

        ASSERT_EQ(fresh_environment->sleeps.size(), 1u) << c.name;
        EXPECT_EQ(fresh_environment->sleeps[0], std::chrono::seconds(1)) << c.name;
        const bool shown = std::count(overlay->calls.begin(), overlay->calls.end(), "show") > 0;
        const bool already_visible = overlay->visible && !overlay->visibility_fails && !shown;
        EXPECT_EQ(shown || already_visible, c.revealed) << c.name;
        if (shown) {
            EXPECT_EQ(overlay->calls.back(), "set_focus") << c.name;
        }
    }
}

TEST_F(BeginCapture, FallbackOfAnEarlierCaptureLeavesALaterOneToItsPage) {
    auto overlay = app.add_window("overlay");
    ASSERT_TRUE(begin().ok());
    ASSERT_TRUE(close_overlay(app).ok());
    std::vector<std::function<void()>> first_fallback;
    first_fallback.swap(environment->detached);
    ASSERT_TRUE(begin().ok());  // the next capture, its page still drawing
    overlay->calls.clear();
    for (auto& task : first_fallback) task();
    EXPECT_EQ(std::count(overlay->calls.begin(), overlay->calls.end(), "show"), 0);
    environment->run_detached_tasks();  // its own fallback still reveals it
    EXPECT_EQ(std::count(overlay->calls.begin(), overlay->calls.end(), "show"), 1);
}

TEST_F(BeginCapture, FallbackFocusesEvenWhenShowingFails) {
    auto overlay = app.add_window("overlay");
    ASSERT_TRUE(begin().ok());
    overlay->show_error = "cannot show";
    overlay->calls.clear();
    environment->run_detached_tasks();
    EXPECT_EQ(overlay->calls, (std::vector<std::string>{"is_visible", "show", "set_focus"}));
}

// ---- overlay commands ----

TEST_F(BeginCapture, OverlayCommandsWithoutAnOverlay) {
    capture_active.store(true);
    EXPECT_TRUE(reveal_overlay(app).ok());
    EXPECT_TRUE(capture_active.load());
    EXPECT_TRUE(close_overlay(app).ok());
    EXPECT_FALSE(capture_active.load());
    EXPECT_TRUE(app.built.empty());
}

TEST_F(BeginCapture, OverlayCommandErrorsReject) {
    auto overlay = app.add_window("overlay");
    capture_active.store(true);
    overlay->show_error = "show refused";
    Result<void> revealed = reveal_overlay(app);
    ASSERT_FALSE(revealed.ok());
    EXPECT_EQ(revealed.error(), "show refused");
    EXPECT_EQ(overlay->calls, std::vector<std::string>{"show"});  // no focus after a failed show

    overlay->show_error.clear();
    overlay->focus_error = "focus refused";
    EXPECT_EQ(reveal_overlay(app).error(), "focus refused");

    capture_active.store(true);
    overlay->hide_error = "hide refused";
    EXPECT_EQ(close_overlay(app).error(), "hide refused");
    EXPECT_TRUE(capture_active.load());
    overlay->hide_error.clear();
    EXPECT_TRUE(close_overlay(app).ok());
    EXPECT_FALSE(capture_active.load());
    EXPECT_FALSE(overlay->visible);
}

// Escape pressed before the page had drawn: its reveal request arrives after the close.
TEST_F(BeginCapture, RevealAfterTheCloseLeavesTheOverlayHidden) {
    auto overlay = app.add_window("overlay");
    ASSERT_TRUE(begin().ok());
    ASSERT_TRUE(close_overlay(app).ok());
    overlay->calls.clear();
    EXPECT_TRUE(reveal_overlay(app).ok());
    EXPECT_TRUE(overlay->calls.empty());
    EXPECT_FALSE(overlay->visible);
}

TEST_F(BeginCapture, ClosingTheOverlayDuringACaptureHidesItAndEndsTheCapture) {
    auto overlay = app.add_window("overlay");
    ASSERT_TRUE(begin().ok());
    ASSERT_TRUE(reveal_overlay(app).ok());
    ASSERT_TRUE(overlay->event_handler);

    EXPECT_FALSE(overlay->request_close());  // kept open...
    EXPECT_FALSE(overlay->visible);          // ...but hidden
    EXPECT_FALSE(capture_active.load());
    EXPECT_TRUE(overlay->request_close());  // no capture: the close goes ahead

    ASSERT_TRUE(begin().ok());
    host::WindowEvent destroyed;
    destroyed.kind = host::WindowEvent::Kind::Destroyed;
    overlay->event_handler(destroyed);
    EXPECT_FALSE(capture_active.load());
}

TEST_F(BeginCapture, TriggerCaptureDefaultsToRegionAndRejectsWithTheCapturesText) {
    testing::TempConfig config;
    ConfigManager* manager = config.manager.get();
    app.add_window("overlay");

    ASSERT_TRUE(trigger_capture(app, environment, *manager, std::nullopt).ok());
    ASSERT_EQ(app.emitted.size(), 1u);
    EXPECT_EQ(app.emitted[0].payload["captureData"]["mode"], "region");
    EXPECT_EQ(app.emitted[0].payload["config"], json::parse(*app_config_to_json(manager->get())));
    ASSERT_TRUE(close_overlay(app).ok());

    environment->grab_error = "Invalid virtual screen dimensions detected";
    Result<void> failed = trigger_capture(app, environment, *manager, std::string("fullscreen"));
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error(), "Invalid virtual screen dimensions detected");
    EXPECT_FALSE(capture_active.load());
}

}  // namespace
}  // namespace pictorn
