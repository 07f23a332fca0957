#include "lib/shortcut_commands.h"

#include <map>
#include <mutex>

#include "config/config_json.h"
#include "config/config_manager.h"
#include "config/json_text.h"
#include "lib/shortcut_startup.h"
#include "platform/hotkeys.h"
#include "shortcuts/shortcut_manager.h"

namespace pictorn {
namespace {

struct Action {
    const char* name;
    const char* label;
    HotkeyItem HotkeysConfig::*item;
    HotkeyStatus HotkeyStatusReport::*status;
};

constexpr Action kActions[] = {
    {"captureRegion", "Capture Region", &HotkeysConfig::captureRegion, &HotkeyStatusReport::captureRegion},
    {"captureFullscreen", "Capture Full Screen", &HotkeysConfig::captureFullscreen,
     &HotkeyStatusReport::captureFullscreen},
    {"captureWindow", "Capture Active Window", &HotkeysConfig::captureWindow, &HotkeyStatusReport::captureWindow},
};

const Action* find_action(const std::string& name) {
    for (const Action& action : kActions) {
        if (name == action.name) return &action;
    }
    return nullptr;
}

void append_status(std::string& out, const HotkeyStatus& status) {
    out += "{\"key\":";
    append_json_string(out, status.key);
    out += ",\"enabled\":";
    append_json_bool(out, status.enabled);
    out += ",\"registered\":";
    append_json_bool(out, status.registered);
    out += ",\"error\":";
    append_json_string_or_null(out, status.error);
    out += '}';
}

HotkeyStatus status_of(const HotkeyItem& item, const HotkeyProbe& probe) {
    if (!item.enabled || item.key.empty()) return {item.key, item.enabled, false, std::nullopt};
    auto parsed = parse_shortcut(item.key);
    if (!parsed) return {item.key, true, false, parsed.error()};
    std::optional<std::string> refused = probe(*parsed);
    return {parsed->display, true, !refused, std::move(refused)};
}

ShortcutUpdateResult failed_update(std::optional<std::string> previous_key, std::string error) {
    return {false, std::nullopt, std::move(previous_key), std::move(error)};
}

}  // namespace

std::optional<std::string> probe_shortcut(const ParsedShortcut& shortcut) {
    return platform::probe_hotkey(key_combination(shortcut), shortcut.display);
}

std::optional<std::string> held_shortcut_status(const ParsedShortcut& shortcut) {
    return platform::hotkey_status(key_combination(shortcut), shortcut.display);
}

HotkeyStatusReport hotkey_status_report(const HotkeysConfig& hotkeys, const HotkeyProbe& probe) {
    HotkeyStatusReport report;
    std::map<std::string, const char*> holders;  // conflict key -> first action on it
    for (const Action& action : kActions) {
        const HotkeyItem& item = hotkeys.*action.item;
        if (!item.enabled || item.key.empty()) continue;
        auto [holder, inserted] = holders.emplace(conflict_key(item.key), action.name);
        if (!inserted) report.internalConflicts.push_back({item.key, {holder->second, action.name}});
    }
    for (const Action& action : kActions) report.*action.status = status_of(hotkeys.*action.item, probe);
    return report;
}

std::string hotkey_status_report_to_json(const HotkeyStatusReport& report) {
    std::string out = "{\"statusMap\":{";
    bool first = true;
    for (const Action& action : kActions) {
        if (!first) out += ',';
        first = false;
        append_json_string(out, action.name);
        out += ':';
        append_status(out, report.*action.status);
    }
    out += "},\"internalConflicts\":[";
    first = true;
    for (const HotkeyConflict& conflict : report.internalConflicts) {
        if (!first) out += ',';
        first = false;
        out += "{\"key\":";
        append_json_string(out, conflict.key);
        out += ",\"actions\":[";
        append_json_string(out, conflict.actions[0]);
        out += ',';
        append_json_string(out, conflict.actions[1]);
        out += "]}";
    }
    out += "]}";
    return out;
}

std::string shortcut_update_result_to_json(const ShortcutUpdateResult& result) {
    std::string out = "{\"success\":";
    append_json_bool(out, result.success);
    out += ",\"key\":";
    append_json_string_or_null(out, result.key);
    out += ",\"previousKey\":";
    append_json_string_or_null(out, result.previousKey);
    out += ",\"error\":";
    append_json_string_or_null(out, result.error);
    out += '}';
    return out;
}

void retry_refused_shortcuts(GuardedShortcutManager& shortcuts) {
    std::shared_ptr<ShortcutManager> manager;
    {
        std::lock_guard locked(shortcuts.mutex);
        manager = shortcuts.manager;
    }
    // Outside the mutex: the wait is for the hook thread, which never takes it.
    if (manager) (void)manager->retry_refused_registrations();
}

void apply_shortcut_bindings(GuardedShortcutManager& shortcuts, const HotkeysConfig& hotkeys) {
    std::lock_guard locked(shortcuts.mutex);
    if (!shortcuts.manager) return;
    shortcuts.manager->apply_bindings(hotkeys);
    shortcuts.manager->post_reregister();
}

ShortcutUpdateResult update_shortcut(ConfigManager& config, GuardedShortcutManager& shortcuts,
                                     const std::string& action_name, const std::string& key, bool enabled,
                                     const HotkeyProbe& probe) {
    const HotkeysConfig current = config.get().hotkeys;
    const Action* action = find_action(action_name);
    if (!action) return failed_update(std::nullopt, "Unknown action: " + action_name);
    const std::string previous_key = (current.*action->item).key;

    if (!enabled) {
        // Disabling keeps the stored key; the key sent along is not looked at.
        auto updated = config.update_shortcut(action->name, previous_key, false);
        if (!updated) return failed_update(previous_key, updated.error());
        apply_shortcut_bindings(shortcuts, config.get().hotkeys);
        return {true, previous_key, std::nullopt, std::nullopt};
    }

    auto parsed = parse_shortcut(key);
    if (!parsed) return failed_update(previous_key, parsed.error());
    const std::string wanted = conflict_key(parsed->display);
    for (const Action& other : kActions) {
        if (&other == action) continue;
        const HotkeyItem& item = current.*other.item;
        if (item.enabled && !item.key.empty() && conflict_key(item.key) == wanted)
            return failed_update(previous_key, "Shortcut \"" + parsed->display + "\" is already assigned to " +
                                                   other.label + ".");
    }
    if (auto refused = probe(*parsed)) return failed_update(previous_key, std::move(*refused));
    auto updated = config.update_shortcut(action->name, parsed->display, true);
    if (!updated) return failed_update(previous_key, updated.error());
    apply_shortcut_bindings(shortcuts, config.get().hotkeys);
    return {true, parsed->display, std::nullopt, std::nullopt};
}

Result<HotkeysConfig> reset_hotkeys(ConfigManager& config, GuardedShortcutManager& shortcuts) {
    auto hotkeys = config.reset_hotkeys();
    if (!hotkeys) return fail(hotkeys.error());
    apply_shortcut_bindings(shortcuts, *hotkeys);
    return hotkeys;
}

CommandResult get_hotkey_status_command(const CommandContext& context) {
    retry_refused_shortcuts(*context.shortcutMgr);
    return reply_text(hotkey_status_report_to_json(
        hotkey_status_report(context.configMgr->get().hotkeys, held_shortcut_status)));
}

CommandResult update_shortcut_command(const CommandContext& context, std::string action, std::string key,
                                      bool enabled) {
    return reply_text(shortcut_update_result_to_json(
        update_shortcut(*context.configMgr, *context.shortcutMgr, action, key, enabled, probe_shortcut)));
}

CommandResult reset_hotkeys_command(const CommandContext& context) {
    auto hotkeys = reset_hotkeys(*context.configMgr, *context.shortcutMgr);
    if (!hotkeys) return fail(hotkeys.error());
    auto text = hotkeys_config_to_json(*hotkeys);
    if (!text) return fail(text.error());
    return reply_text(std::move(*text));
}

}  // namespace pictorn
