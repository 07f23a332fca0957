#pragma once
// The tray icon and menu, and the native listeners of the events the tray raises.
#include <memory>

#include <nlohmann/json.hpp>

#include "host/host.h"
#include "result.h"

namespace pictorn {

class ConfigManager;

// Builds the tray icon and menu; an error carries its display text.
Result<void> setup_tray(host::App& app);
void on_trigger_capture(host::App& app, const std::shared_ptr<ConfigManager>& config, const nlohmann::json& payload);
void on_open_screenshot_folder(const std::shared_ptr<ConfigManager>& config, const nlohmann::json& payload);

}  // namespace pictorn
