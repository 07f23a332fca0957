#pragma once
// The screen capture: the whole virtual screen as a PNG data URL with the monitor
// list and the time it took, always taken on a worker thread of its own.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/host.h"
#include "platform/capture.h"
#include "result.h"

namespace pictorn {

struct CapturePayload {
    int32_t x = 0;
    int32_t y = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<MonitorInfo> monitors;
    std::string data_url;
    double latency_ms = 0;
    std::string format = "png";
};

// What the capture flow needs from the operating system and from time. The
// system environment forwards to the platform layer; tests hand in fakes.
class CaptureEnvironment {
public:
    virtual ~CaptureEnvironment() = default;
    virtual Result<platform::ScreenGrab> grab_virtual_screen() = 0;
    virtual std::vector<MonitorInfo> list_monitors() = 0;
    virtual platform::VirtualScreen virtual_screen_metrics() = 0;
    virtual std::optional<platform::DesktopRect> foreground_window_frame() = 0;
    virtual void place_overlay_client_area(host::Window& window, int32_t x, int32_t y, int32_t width,
                                           int32_t height) = 0;
    virtual std::chrono::steady_clock::time_point now() = 0;
    virtual void sleep_for(std::chrono::nanoseconds duration) = 0;
    // Runs the task on a new detached thread.
    virtual void run_detached(std::function<void()> task) = 0;
};

std::shared_ptr<CaptureEnvironment> system_capture_environment();

// Runs on the calling thread, which may change that thread's desktop; only the
// worker of capture_on_thread calls it.
Result<CapturePayload> capture_virtual_screen(CaptureEnvironment& environment);

// capture_virtual_screen on a fresh thread, waited for.
Result<CapturePayload> capture_on_thread(CaptureEnvironment& environment);
Result<CapturePayload> capture_on_thread();

inline constexpr const char* kCapturePanicked = "Capture thread panicked: the capture worker stopped abnormally";

}  // namespace pictorn
