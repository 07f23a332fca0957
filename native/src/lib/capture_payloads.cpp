/*
 * Writes JSON by appending to a single string. Each append helper writes one complete object at
 * the end of the buffer, so objects nest without temporary strings, and the public functions add
 * the buffer and its reserved size. Commas and braces are part of the literals, so a new field
 * must bring its own comma and a quoted key.
 */
#include "lib/capture_payloads.h"

#include "config/config_json.h"
#include "config/json_text.h"

namespace pictorn {
namespace {

void append_monitor(std::string& out, const MonitorInfo& monitor) {
    out += "{\"name\":";
    append_json_string(out, monitor.name);
    out += ",\"x\":";
    append_json_number(out, monitor.x);
    out += ",\"y\":";
    append_json_number(out, monitor.y);
    out += ",\"width\":";
    append_json_number(out, monitor.width);
    out += ",\"height\":";
    append_json_number(out, monitor.height);
    out += ",\"scale_factor\":";
    append_json_number(out, monitor.scale_factor);
    out += ",\"is_primary\":";
    append_json_bool(out, monitor.is_primary);
    out += '}';
}

// begin_capture supplies positions relative to the virtual screen's corner: a window at desktop x
// 100 on a screen that starts at -1920 is written with x 2020.
void append_window_bounds(std::string& out, const WindowBounds& bounds) {
    out += "{\"x\":";
    append_json_number(out, bounds.x);
    out += ",\"y\":";
    append_json_number(out, bounds.y);
    out += ",\"width\":";
    append_json_number(out, bounds.width);
    out += ",\"height\":";
    append_json_number(out, bounds.height);
    out += '}';
}

void append_capture_data(std::string& out, const CaptureData& data) {
    out += "{\"mode\":";
    append_json_string(out, data.mode);
    out += ",\"captureDataUrl\":";
    append_json_string(out, data.captureDataUrl);
    out += ",\"width\":";
    append_json_number(out, data.width);
    out += ",\"height\":";
    append_json_number(out, data.height);
    out += ",\"latencyMs\":";
    append_json_number(out, data.latencyMs);
    // Bounds exist only for the "window" mode, and then only if a foreground window with both
    // sides over 20 was found.
    out += ",\"windowBounds\":";
    if (data.windowBounds)
        append_window_bounds(out, *data.windowBounds);
    else
        append_json_null(out);
    out += '}';
}

}  // namespace

std::string monitor_info_json(const MonitorInfo& monitor) {
    std::string out;
    append_monitor(out, monitor);
    return out;
}

std::string capture_payload_json(const CapturePayload& payload) {
    std::string out;
    // The data URL makes up nearly all of the text: 3000000 bytes of PNG become 4000000 base64
    // characters. Reserving up front avoids copying it as the string grows. The 512 is only an
    // allowance, and a long monitor list may exceed it.
    out.reserve(payload.data_url.size() + 512);
    out += "{\"x\":";
    append_json_number(out, payload.x);
    out += ",\"y\":";
    append_json_number(out, payload.y);
    out += ",\"width\":";
    append_json_number(out, payload.width);
    out += ",\"height\":";
    append_json_number(out, payload.height);
    out += ",\"monitors\":[";
    for (size_t i = 0; i < payload.monitors.size(); ++i) {
        // The comma goes before every entry but the first, so an empty list gives [].
        if (i > 0) out += ',';
        append_monitor(out, payload.monitors[i]);
    }
    out += "],\"data_url\":";
    append_json_string(out, payload.data_url);
    out += ",\"latency_ms\":";
    append_json_number(out, payload.latency_ms);
    out += ",\"format\":";
    append_json_string(out, payload.format);
    out += '}';
    return out;
}

std::string window_bounds_json(const WindowBounds& bounds) {
    std::string out;
    append_window_bounds(out, bounds);
    return out;
}

std::string capture_data_json(const CaptureData& data) {
    std::string out;
    out.reserve(data.captureDataUrl.size() + 256);
    append_capture_data(out, data);
    return out;
}

std::string init_capture_payload_json(const InitCapturePayload& payload) {
    std::string out;
    // The allowance is larger here because the configuration follows in the same buffer.
    out.reserve(payload.captureData.captureDataUrl.size() + 1024);
    out += "{\"captureData\":";
    append_capture_data(out, payload.captureData);
    out += ",\"config\":";
    append_app_config_json(out, payload.config);
    out += '}';
    return out;
}

}  // namespace pictorn
