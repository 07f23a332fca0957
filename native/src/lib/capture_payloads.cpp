#include "lib/capture_payloads.h"

#include <cmath>

#include <nlohmann/json.hpp>

#include "config/config_json.h"

namespace pictorn {
namespace {

using ordered = nlohmann::ordered_json;

ordered finite_or_null(double value) { return std::isfinite(value) ? ordered(value) : ordered(nullptr); }

// Appends the text as a JSON string. Data URLs are base64 and need no escapes,
// so for them this is a single copy.
void append_string(std::string& out, const std::string& text) {
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte >= 0x80 || c == '"' || c == '\\') {
            out += ordered(text).dump(-1, ' ', false, ordered::error_handler_t::replace);
            return;
        }
    }
    out += '"';
    out += text;
    out += '"';
}

ordered monitor_value(const MonitorInfo& monitor) {
    ordered json;
    json["name"] = monitor.name;
    json["x"] = monitor.x;
    json["y"] = monitor.y;
    json["width"] = monitor.width;
    json["height"] = monitor.height;
    json["scale_factor"] = finite_or_null(monitor.scale_factor);
    json["is_primary"] = monitor.is_primary;
    return json;
}

}  // namespace

std::string monitor_info_json(const MonitorInfo& monitor) { return monitor_value(monitor).dump(); }

std::string capture_payload_json(const CapturePayload& payload) {
    ordered monitors = ordered::array();
    for (const MonitorInfo& monitor : payload.monitors) monitors.push_back(monitor_value(monitor));
    std::string out;
    out.reserve(payload.data_url.size() + 512);
    out += "{\"x\":" + std::to_string(payload.x);
    out += ",\"y\":" + std::to_string(payload.y);
    out += ",\"width\":" + std::to_string(payload.width);
    out += ",\"height\":" + std::to_string(payload.height);
    out += ",\"monitors\":" + monitors.dump();
    out += ",\"data_url\":";
    append_string(out, payload.data_url);
    out += ",\"latency_ms\":" + finite_or_null(payload.latency_ms).dump();
    out += ",\"format\":";
    append_string(out, payload.format);
    out += "}";
    return out;
}

std::string window_bounds_json(const WindowBounds& bounds) {
    return "{\"x\":" + std::to_string(bounds.x) + ",\"y\":" + std::to_string(bounds.y) +
           ",\"width\":" + std::to_string(bounds.width) + ",\"height\":" + std::to_string(bounds.height) + "}";
}

static void append_capture_data(std::string& out, const CaptureData& data) {
    out += "{\"mode\":";
    append_string(out, data.mode);
    out += ",\"captureDataUrl\":";
    append_string(out, data.captureDataUrl);
    out += ",\"width\":" + std::to_string(data.width);
    out += ",\"height\":" + std::to_string(data.height);
    out += ",\"latencyMs\":" + finite_or_null(data.latencyMs).dump();
    out += ",\"windowBounds\":" + (data.windowBounds ? window_bounds_json(*data.windowBounds) : "null");
    out += "}";
}

std::string capture_data_json(const CaptureData& data) {
    std::string out;
    out.reserve(data.captureDataUrl.size() + 256);
    append_capture_data(out, data);
    return out;
}

std::string init_capture_payload_json(const InitCapturePayload& payload) {
    std::string out;
    out.reserve(payload.captureData.captureDataUrl.size() + 1024);
    out += "{\"captureData\":";
    append_capture_data(out, payload.captureData);
    out += ",\"config\":";
    append_app_config_json(out, payload.config);
    out += "}";
    return out;
}

}  // namespace pictorn
