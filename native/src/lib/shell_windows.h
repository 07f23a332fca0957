#pragma once
// The settings window's close rule and the hand-over from a later launch.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/host.h"

namespace pictorn {

class ConfigManager;

inline constexpr std::string_view kSettingsLabel = "settings";

// Close requests hide the window while closeToTray is set (read afresh at every
// request); otherwise the close goes ahead and the window is gone for good.
void on_settings_window_event(host::WindowEvent& event, host::Window& window, ConfigManager& config);
void attach_settings_close_rule(const host::WindowPtr& window, std::shared_ptr<ConfigManager> config);

// Shows, unminimizes and focuses the settings window, each step tried even when
// the one before failed; false when the window is gone.
bool show_settings_window(host::App& app);

// In the running instance, for every later launch: shows, unminimizes and focuses
// the settings window if it still exists, then emits settings-reopened. The later
// launch's arguments and working folder are not read.
void on_second_instance(host::App& app, std::vector<std::string> args, std::string cwd);

}  // namespace pictorn
