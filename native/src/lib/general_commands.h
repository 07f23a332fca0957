#pragma once
// The application shell's own commands: configuration, folders, links, system info.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "config/app_config.h"
#include "host/host.h"
#include "lib/commands.h"
#include "platform/environment.h"
#include "result.h"

namespace pictorn {

class ConfigManager;

// What the bodies take from the system; tests hand in their own.
struct GeneralServices {
    std::function<void(bool enabled)> sync_autostart;
    std::function<bool(const std::string& target)> open_path;        // addresses
    std::function<bool(const std::string& path)> open_local_path;    // folders, by path only
    // Under the shortcut manager's mutex: the hook's bindings and hot keys follow `hotkeys`.
    std::function<void(const HotkeysConfig& hotkeys)> refresh_shortcuts;
    // A diagnostic line (standard error) for what a reply does not tell.
    std::function<void(const std::string& line)> warn;
    platform::PathRules rules = platform::native_path_rules();
};

// Autostart, shell and shortcut manager of the running program.
GeneralServices system_general_services(std::shared_ptr<GuardedShortcutManager> shortcuts);

inline constexpr const char* kSelectFolderTitle = "pictorn \u2014 Select Preferred Save Folder";
inline constexpr const char* kOnlyHttpUrls = "Only http and https URLs are allowed";

Result<AppConfig> update_config(ConfigManager& config, nlohmann::json partial, const GeneralServices& services);
Result<AppConfig> reset_config(ConfigManager& config, const GeneralServices& services);
// nullopt: cancelled, or no dialog.
Result<std::optional<std::string>> select_save_folder(host::App& app, ConfigManager& config);
// Never fails: a stored folder that no file system can name (a NUL in it) is
// neither created nor opened, and `warn` is told.
void open_desktop_folder(ConfigManager& config, const GeneralServices& services);
Result<void> open_folder(std::string_view folder_path, const GeneralServices& services);
Result<bool> open_url(std::string_view url, const GeneralServices& services);
// {"version":"1.0.0","platform":"win32","arch":"x86_64"}
std::string system_info_json();

// Command bodies for the dispatcher's table.
CommandResult update_config_command(const CommandContext& context, nlohmann::json partial);
CommandResult reset_config_command(const CommandContext& context);
CommandResult select_save_folder_command(const CommandContext& context);
CommandResult open_desktop_folder_command(const CommandContext& context);
CommandResult open_folder_command(const CommandContext& context, std::string folderPath);
CommandResult open_url_command(const CommandContext& context, std::string url);
CommandResult get_system_info_command(const CommandContext& context);

}  // namespace pictorn
