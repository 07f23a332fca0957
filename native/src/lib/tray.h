#pragma once
// The tray icon and menu, and the native listeners of the events the tray raises.
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "config/app_config.h"
#include "host/host.h"
#include "result.h"

namespace pictorn {

class ConfigManager;

inline constexpr const char* kTrayId = "pictorn-tray";
inline constexpr const char* kTrayTooltip = "pictorn \u2014 by Quillomarten";
inline constexpr const char* kTrayIconMissing = "Failed to load tray icon asset";

// What the tray takes from the system; tests hand in their own.
struct TrayServices {
    // Any supported image format, told by its signature, as 8-bit RGBA.
    std::function<Result<host::RgbaImage>(std::span<const uint8_t> bytes)> decode_image;
    std::function<Result<void>(host::App& app, const AppConfig& config, std::string_view mode)> begin_capture;
    std::function<bool(const std::string& path)> open_local_path;  // folders, by path only
    // Runs just before the tray's Exit ends the application.
    std::function<void()> before_exit;
};
TrayServices system_tray_services();

// The built-in tray picture (PNG file bytes).
std::span<const uint8_t> tray_icon_png();

// The six items and two separators, top to bottom.
std::vector<host::TrayMenuEntry> tray_menu_entries();

// Builds the tray icon and menu; an error carries its display text.
Result<void> setup_tray(host::App& app);
Result<void> setup_tray(host::App& app, const TrayServices& services);

// What a click on a menu item (by id) and an icon event do.
void handle_tray_menu_event(host::App& app, std::string_view item_id, const TrayServices& services);
void handle_tray_icon_event(host::App& app, const host::TrayIconEvent& event);

// Emits trigger-capture with the mode as a JSON string.
Result<void> emit_trigger_capture(host::App& app, std::string_view mode);

void on_trigger_capture(host::App& app, const std::shared_ptr<ConfigManager>& config, const nlohmann::json& payload);
void on_trigger_capture(host::App& app, const std::shared_ptr<ConfigManager>& config, const nlohmann::json& payload,
                        const TrayServices& services);
void on_open_screenshot_folder(const std::shared_ptr<ConfigManager>& config, const nlohmann::json& payload);
void on_open_screenshot_folder(const std::shared_ptr<ConfigManager>& config, const nlohmann::json& payload,
                               const TrayServices& services);

}  // namespace pictorn
