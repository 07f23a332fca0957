// The general commands as the dispatcher calls them, bound to the running
// program's autostart, shell and shortcut manager. Apart from the bodies so that
// their tests link without the shortcut and capture code.
#include "config/config_json.h"
#include "config/config_manager.h"
#include "diagnostics.h"
#include "lib/general_commands.h"
#include "lib/shortcut_commands.h"
#include "lib/shortcut_startup.h"
#include "platform/autostart.h"
#include "platform/shell_open.h"

namespace pictorn {

namespace {

CommandResult config_reply(const Result<AppConfig>& config) {
    if (!config) return fail(config.error());
    Result<std::string> text = app_config_to_json(*config);
    if (!text) return fail(text.error());
    return reply_text(std::move(*text));
}

}  // namespace

GeneralServices system_general_services(std::shared_ptr<GuardedShortcutManager> shortcuts) {
    GeneralServices services;
    services.sync_autostart = [](bool enabled) { platform::sync_autostart(enabled); };
    services.open_path = platform::open_path;
    services.open_local_path = platform::open_local_path;
    services.refresh_shortcuts = [shortcuts](const HotkeysConfig& hotkeys) {
        if (shortcuts) apply_shortcut_bindings(*shortcuts, hotkeys);
    };
    services.warn = warn_on_stderr;
    services.rules = platform::native_path_rules();
    return services;
}

CommandResult update_config_command(const CommandContext& context, nlohmann::json partial) {
    return config_reply(update_config(*context.configMgr, std::move(partial),
                                      system_general_services(context.shortcutMgr)));
}

CommandResult reset_config_command(const CommandContext& context) {
    return config_reply(reset_config(*context.configMgr, system_general_services(context.shortcutMgr)));
}

CommandResult select_save_folder_command(const CommandContext& context) {
    Result<std::optional<std::string>> folder = select_save_folder(context.app, *context.configMgr);
    if (!folder) return fail(folder.error());
    if (!*folder) return reply_null();
    return reply_json(nlohmann::json(**folder));
}

CommandResult open_desktop_folder_command(const CommandContext& context) {
    open_desktop_folder(*context.configMgr, system_general_services(context.shortcutMgr));
    return reply_null();
}

CommandResult open_folder_command(const CommandContext& context, std::string folderPath) {
    Result<void> opened = open_folder(folderPath, system_general_services(context.shortcutMgr));
    if (!opened) return fail(opened.error());
    return reply_null();
}

CommandResult open_url_command(const CommandContext& context, std::string url) {
    Result<bool> opened = open_url(url, system_general_services(context.shortcutMgr));
    if (!opened) return fail(opened.error());
    return reply_text(*opened ? "true" : "false");
}

CommandResult get_system_info_command(const CommandContext&) { return reply_text(system_info_json()); }

}  // namespace pictorn
