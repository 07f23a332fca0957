#pragma once
// Screen capture services of the operating system: the virtual screen's pixels,
// its metrics, the monitors and the foreground window's frame. Coordinates are
// physical pixels of the desktop, (0, 0) at the primary monitor's top-left corner.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "result.h"

namespace pictorn {

struct MonitorInfo {
    std::string name;
    int32_t x = 0;
    int32_t y = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    double scale_factor = 1.0;
    bool is_primary = false;
};

}  // namespace pictorn

namespace pictorn::platform {

// The virtual screen's bounding box as the system reports it (sizes may be <= 0).
struct VirtualScreen {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
};

// Pixels of the whole virtual screen: 8-bit RGBA, rows top-down `stride` bytes
// apart, every pixel opaque. Pixel (0, 0) is the desktop point (x, y). The bytes
// live in `storage` (which may be a buffer the backend reuses for the next grab,
// held for as long as the grab exists).
struct ScreenGrab {
    int32_t x = 0;
    int32_t y = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    const uint8_t* rgba = nullptr;
    size_t stride = 0;
    size_t size = 0;  // bytes readable from rgba
    std::shared_ptr<const void> storage;

    // A grab whose rows have no gaps and whose bytes are this vector.
    static ScreenGrab of_pixels(int32_t x, int32_t y, uint32_t width, uint32_t height,
                                std::vector<uint8_t> pixels) {
        auto owned = std::make_shared<const std::vector<uint8_t>>(std::move(pixels));
        ScreenGrab grab{x, y, width, height, owned->data(), size_t{width} * 4, owned->size(), owned};
        return grab;
    }
    std::span<const uint8_t> bytes() const { return {rgba, size}; }
};

struct DesktopRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};

VirtualScreen virtual_screen_metrics();

// Copies the virtual screen on the calling thread (which may change that
// thread's desktop on Windows, so only a capture worker should call it).
Result<ScreenGrab> grab_virtual_screen();

// The monitors in enumeration order, never empty. Writes one diagnostic line per
// monitor to the standard output stream.
std::vector<MonitorInfo> list_monitors();

// The scale factor of the monitor holding the desktop point (x, y), or of the
// primary monitor when none holds it: the one list_monitors reports for it.
// Writes nothing.
double monitor_scale_factor_at(int32_t x, int32_t y);

// That choice over a list of monitors (1.0 for an empty list).
inline double scale_factor_at(const std::vector<MonitorInfo>& monitors, int32_t x, int32_t y) {
    const MonitorInfo* chosen = nullptr;
    for (const auto& monitor : monitors) {
        const bool holds = int64_t{x} >= monitor.x && int64_t{x} < int64_t{monitor.x} + monitor.width &&
                           int64_t{y} >= monitor.y && int64_t{y} < int64_t{monitor.y} + monitor.height;
        if (holds) return monitor.scale_factor;
        if (monitor.is_primary && !chosen) chosen = &monitor;
    }
    if (!chosen && !monitors.empty()) chosen = &monitors.front();
    return chosen ? chosen->scale_factor : 1.0;
}

// The foreground (active) window's outer frame, if there is one.
std::optional<DesktopRect> foreground_window_frame();

}  // namespace pictorn::platform
