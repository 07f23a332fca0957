#pragma once
// JSON forms of what a capture hands on: snake_case for the capture_screen
// reply, camelCase for the init-capture event. Written as text, keys in their
// fixed order, nulls written, nothing omitted; never read back.
#include <cstdint>
#include <optional>
#include <string>

#include "config/app_config.h"
#include "lib/capture.h"

namespace pictorn {

struct WindowBounds {
    int32_t x = 0;
    int32_t y = 0;
    uint32_t width = 0;
    uint32_t height = 0;
};

struct CaptureData {
    std::string mode;
    std::string captureDataUrl;
    uint32_t width = 0;
    uint32_t height = 0;
    double latencyMs = 0;
    std::optional<WindowBounds> windowBounds;
};

struct InitCapturePayload {
    CaptureData captureData;
    AppConfig config;
};

std::string monitor_info_json(const MonitorInfo& monitor);
std::string capture_payload_json(const CapturePayload& payload);
std::string window_bounds_json(const WindowBounds& bounds);
std::string capture_data_json(const CaptureData& data);
std::string init_capture_payload_json(const InitCapturePayload& payload);

}  // namespace pictorn
