#pragma once
// The shortcut commands of the settings page: the status report, rebinding one
// action and restoring the default shortcuts.
#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "config/app_config.h"
#include "lib/commands.h"
#include "result.h"
#include "shortcuts/grammar.h"

namespace pictorn {

class ConfigManager;
struct GuardedShortcutManager;

struct HotkeyStatus {
    std::string key;
    bool enabled = false;
    bool registered = false;
    std::optional<std::string> error;

    bool operator==(const HotkeyStatus&) const = default;
};

struct HotkeyConflict {
    std::string key;                     // the later action's key text as stored
    std::array<std::string, 2> actions;  // the first holder, then the later action

    bool operator==(const HotkeyConflict&) const = default;
};

struct HotkeyStatusReport {
    HotkeyStatus captureRegion;
    HotkeyStatus captureFullscreen;
    HotkeyStatus captureWindow;
    std::vector<HotkeyConflict> internalConflicts;
};

struct ShortcutUpdateResult {
    bool success = false;
    std::optional<std::string> key;
    std::optional<std::string> previousKey;
    std::optional<std::string> error;

    bool operator==(const ShortcutUpdateResult&) const = default;
};

// Nothing when the combination can be used, else the reason (probe_shortcut).
using HotkeyProbe = std::function<std::optional<std::string>(const ParsedShortcut&)>;

// The platform's trial of the shortcut's combination: the probe update_shortcut uses.
std::optional<std::string> probe_shortcut(const ParsedShortcut& shortcut);
// Whether the hook thread holds the shortcut's combination, else why not: the
// probe of the status report.
std::optional<std::string> held_shortcut_status(const ParsedShortcut& shortcut);

HotkeyStatusReport hotkey_status_report(const HotkeysConfig& hotkeys, const HotkeyProbe& probe);

// Compact JSON, keys in their fixed order, missing texts as null.
std::string hotkey_status_report_to_json(const HotkeyStatusReport& report);
std::string shortcut_update_result_to_json(const ShortcutUpdateResult& result);

// Has the hook thread try again the combinations it could not register, and
// waits until it has, so that a key another program has let go since works now
// and the status reports it held.
void retry_refused_shortcuts(GuardedShortcutManager& shortcuts);

// Under the manager's mutex: apply the bindings, then ask the hook thread to
// register them. Also for reset_config.
void apply_shortcut_bindings(GuardedShortcutManager& shortcuts, const HotkeysConfig& hotkeys);

ShortcutUpdateResult update_shortcut(ConfigManager& config, GuardedShortcutManager& shortcuts,
                                     const std::string& action, const std::string& key, bool enabled,
                                     const HotkeyProbe& probe);
// The new HotkeysConfig, or the configuration's error (bindings then unchanged).
Result<HotkeysConfig> reset_hotkeys(ConfigManager& config, GuardedShortcutManager& shortcuts);

// Command bodies (get_hotkey_status and check_hotkeys share the first).
CommandResult get_hotkey_status_command(const CommandContext& context);
CommandResult update_shortcut_command(const CommandContext& context, std::string action, std::string key,
                                      bool enabled);
CommandResult reset_hotkeys_command(const CommandContext& context);

}  // namespace pictorn
