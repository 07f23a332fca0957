#include "lib/capture_trigger.h"

#include <cstdio>
#include <exception>
#include <optional>
#include <utility>

#include "lib/capture_commands.h"
#include "lib/capture_payloads.h"

namespace pictorn {

std::atomic<bool> capture_active{false};

namespace {

constexpr int32_t kMinWindowSide = 20;  // a side must exceed this to count as a window

// Counts the captures begun, so that a reveal fallback knows whether the
// capture it was started for is the one running.
std::atomic<uint64_t> captures_begun{0};

std::optional<WindowBounds> active_window_bounds(CaptureEnvironment& environment) {
    std::optional<platform::DesktopRect> frame = environment.foreground_window_frame();
    if (!frame) return std::nullopt;
    const int64_t width = int64_t{frame->right} - frame->left;
    const int64_t height = int64_t{frame->bottom} - frame->top;
    if (width <= kMinWindowSide || height <= kMinWindowSide) return std::nullopt;
    const platform::VirtualScreen screen = environment.virtual_screen_metrics();
    return WindowBounds{static_cast<int32_t>(int64_t{frame->left} - screen.x),
                        static_cast<int32_t>(int64_t{frame->top} - screen.y), static_cast<uint32_t>(width),
                        static_cast<uint32_t>(height)};
}

// A close of the overlay while a capture runs would leave no page to end the
// capture, so it hides the window and ends the capture instead; a window that
// goes away anyway ends it too.
void attach_close_rule(host::App& app, host::Window& window) {
    window.set_event_handler([&app](host::WindowEvent& event) {
        if (!capture_active.load()) return;
        if (event.kind == host::WindowEvent::Kind::CloseRequested) {
            event.prevent_close = true;
            (void)close_overlay(app);
        } else if (event.kind == host::WindowEvent::Kind::Destroyed) {
            capture_active.store(false);
        }
    });
}

}  // namespace

Result<host::WindowPtr> ensure_overlay_window(host::App& app, CaptureEnvironment& environment) {
    host::WindowPtr window = app.find_window(kOverlayLabel);
    if (!window) {
        host::WindowOptions options;
        options.label = std::string(kOverlayLabel);
        options.url = "overlay/overlay.html";
        options.title = "pictorn Overlay";
        options.resizable = false;
        options.visible = false;
        options.transparent = true;
        options.decorations = false;
        options.alwaysOnTop = true;
        options.skipTaskbar = true;
        options.fullscreen = false;
        Result<host::WindowPtr> built = app.build_window(options);
        if (!built) return fail(built.error());
        window = std::move(*built);
        if (!window) return fail("The overlay window could not be created");
    }
    const platform::VirtualScreen screen = environment.virtual_screen_metrics();
    if (screen.width > 0 && screen.height > 0) {
        environment.place_overlay_client_area(*window, screen.x, screen.y, screen.width, screen.height);
    }
    attach_close_rule(app, *window);
    return window;
}

Result<host::WindowPtr> ensure_overlay_window(host::App& app) {
    return ensure_overlay_window(app, *system_capture_environment());
}

void overlay_reveal_fallback(CaptureEnvironment& environment, const host::WindowPtr& window, uint64_t capture) {
    environment.sleep_for(std::chrono::seconds(1));
    Result<bool> visible = window->is_visible();
    if (visible.ok() && *visible) return;
    // Closed, and perhaps a later capture begun whose page has not drawn it yet.
    if (!capture_active.load() || captures_begun.load() != capture) return;
    (void)window->show();
    (void)window->set_focus();
}

Result<void> begin_capture(host::App& app, const std::shared_ptr<CaptureEnvironment>& environment,
                           const AppConfig& config, std::string_view mode) {
    if (host::WindowPtr overlay = app.find_window(kOverlayLabel)) {
        Result<bool> visible = overlay->is_visible();
        if (visible.ok() && *visible) return {};
    }
    bool idle = false;
    if (!capture_active.compare_exchange_strong(idle, true)) return {};
    const uint64_t capture_number = ++captures_begun;

    // Taken first, while the overlay is hidden and the user's window still active.
    std::optional<WindowBounds> bounds;
    if (mode == "window") bounds = active_window_bounds(*environment);

    Result<CapturePayload> capture = capture_on_thread(*environment);
    if (!capture) {
        capture_active.store(false);
        return fail(capture.error());
    }
    Result<host::WindowPtr> overlay = ensure_overlay_window(app, *environment);
    if (!overlay) {
        capture_active.store(false);
        return fail(overlay.error());
    }
    host::WindowPtr window = *overlay;
    environment->place_overlay_client_area(*window, capture->x, capture->y, static_cast<int32_t>(capture->width),
                                           static_cast<int32_t>(capture->height));

    InitCapturePayload payload{
        CaptureData{std::string(mode), std::move(capture->data_url), capture->width, capture->height,
                    capture->latency_ms, bounds},
        config};
    Result<void> emitted = app.emit_json_text("init-capture", init_capture_payload_json(payload));
    if (!emitted) {
        capture_active.store(false);
        return fail(emitted.error());
    }

    try {
        environment->run_detached([environment, window, capture_number] {
            overlay_reveal_fallback(*environment, window, capture_number);
        });
    } catch (const std::exception& error) {
        // The page still reveals the overlay itself; only the safety net is missing.
        std::fprintf(stderr, "[Capture] Reveal fallback not started: %s\n", error.what());
    }
    return {};
}

Result<void> begin_capture(host::App& app, const AppConfig& config, std::string_view mode) {
    return begin_capture(app, system_capture_environment(), config, mode);
}

}  // namespace pictorn
