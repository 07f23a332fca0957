/*
 * Grabs the virtual screen through a CaptureEnvironment, checks the pixel buffer, encodes it as
 * PNG and wraps that in a base64 data URL. capture_on_thread runs this on a new thread and blocks
 * until it ends, which keeps the borrowed environment and the local result valid for the worker.
 * Ordinary failures travel back as a Result, while an exception in the worker is reported as
 * kCapturePanicked.
 */
#include "lib/capture.h"

#include <system_error>
#include <thread>

#include "encode/base64.h"
#include "encode/png.h"
#include "platform/overlay_placement.h"

namespace pictorn {
namespace {

class SystemCaptureEnvironment final : public CaptureEnvironment {
public:
    Result<platform::ScreenGrab> grab_virtual_screen() override { return platform::grab_virtual_screen(); }
    std::vector<MonitorInfo> list_monitors() override { return platform::list_monitors(); }
    platform::VirtualScreen virtual_screen_metrics() override { return platform::virtual_screen_metrics(); }
    std::optional<platform::DesktopRect> foreground_window_frame() override {
        return platform::foreground_window_frame();
    }
    void place_overlay_client_area(host::Window& window, int32_t x, int32_t y, int32_t width,
                                   int32_t height) override {
        // The callback borrows the window by reference, so it must not be called after the window
        // is gone. A failed set_bounds is ignored.
        const platform::OverlayWindow overlay{window.native_handle(),
                                              [&window](int32_t left, int32_t top, int32_t w, int32_t h) {
                                                  (void)window.set_bounds(left, top, w, h);
                                              }};
        platform::place_overlay_client_area(overlay, x, y, width, height);
    }
    std::chrono::steady_clock::time_point now() override { return std::chrono::steady_clock::now(); }
    void sleep_for(std::chrono::nanoseconds duration) override { std::this_thread::sleep_for(duration); }
    // Nothing waits for the task, so it has to own whatever it uses. Starting the thread can
    // throw, which begin_capture catches.
    void run_detached(std::function<void()> task) override { std::thread(std::move(task)).detach(); }
};

}  // namespace

std::shared_ptr<CaptureEnvironment> system_capture_environment() {
    static const auto environment = std::make_shared<SystemCaptureEnvironment>();
    return environment;
}

Result<CapturePayload> capture_virtual_screen(CaptureEnvironment& environment) {
    const auto started = environment.now();

    Result<platform::ScreenGrab> grab = environment.grab_virtual_screen();
    if (!grab) return fail(grab.error());
    const size_t row_bytes = size_t{grab->width} * 4;
    // The last row needs no padding: at width 1920, height 1080 and stride 8192, the least size is
    // 8192 * 1079 + 7680 = 8846848 bytes. Height is tested for zero first, so height - 1 cannot
    // wrap.
    if (grab->width == 0 || grab->height == 0 || !grab->rgba || grab->stride < row_bytes ||
        grab->size < grab->stride * (grab->height - 1) + row_bytes) {
        return fail("Failed to construct ImageBuffer from raw pixels");
    }

    Result<std::vector<uint8_t>> png = encode_png_rgba(grab->rgba, grab->width, grab->height, grab->stride);
    if (!png) return fail("PNG encoding failed: " + png.error());
    // Frees (or hands back to the backend) the pixels before the base64 text grows.
    grab->storage.reset();
    grab->rgba = nullptr;

    CapturePayload payload;
    payload.data_url = "data:image/png;base64,";
    payload.data_url += base64_encode(*png);
    // The time covers the grab, the PNG and the base64 step, but not the monitor query below.
    payload.latency_ms = std::chrono::duration<double, std::milli>(environment.now() - started).count();

    payload.x = grab->x;
    payload.y = grab->y;
    payload.width = grab->width;
    payload.height = grab->height;
    payload.monitors = environment.list_monitors();
    return payload;
}

Result<CapturePayload> capture_on_thread(CaptureEnvironment& environment) {
    // Written by the worker and read after the join, so it needs no lock. Still empty then means
    // the worker threw.
    std::optional<Result<CapturePayload>> outcome;
    try {
        std::thread worker([&] {
            try {
                outcome.emplace(capture_virtual_screen(environment));
            } catch (...) {
                outcome.reset();  // abnormal end: reported without the failure's own text
            }
        });
        worker.join();
    } catch (const std::system_error& error) {
        // Reached when the thread cannot be started; the worker's own exceptions are caught inside
        // it.
        return fail(std::string("Failed to start capture thread: ") + error.what());
    }
    if (!outcome) return fail(kCapturePanicked);
    return std::move(*outcome);
}

Result<CapturePayload> capture_on_thread() { return capture_on_thread(*system_capture_environment()); }

}  // namespace pictorn
