// The program's commands. Each row: name, body, then the argument kinds in reading
// order.
#include "config/config_json.h"
#include "config/config_manager.h"
#include "lib/capture_commands.h"
#include "lib/commands.h"
#include "lib/export_commands.h"
#include "lib/general_commands.h"
#include "lib/shortcut_commands.h"

namespace pictorn {

namespace {

CommandResult get_config_command(const CommandContext& context) {
    auto text = app_config_to_json(context.configMgr->get());
    if (!text) return fail(text.error());
    return reply_text(std::move(*text));
}

CommandResult open_about_command(const CommandContext&) { return reply_null(); }

}  // namespace

const CommandTable& command_table() {
    static const CommandTable table = {
        command("get_config", get_config_command),
        command("update_config", update_config_command, args::Value{"partial"}),
        command("reset_config", reset_config_command),
        command("select_save_folder", select_save_folder_command),
        command("open_desktop_folder", open_desktop_folder_command),
        command("open_folder", open_folder_command, args::Text{"folderPath"}),
        command("open_url", open_url_command, args::Text{"url"}),
        command("get_system_info", get_system_info_command),
        command("open_about", open_about_command),
        command("get_hotkey_status", get_hotkey_status_command),
        command("check_hotkeys", get_hotkey_status_command),
        command("update_shortcut", update_shortcut_command, args::Text{"action"}, args::Text{"key"},
                args::Flag{"enabled"}),
        command("reset_hotkeys", reset_hotkeys_command),
        command("trigger_capture", trigger_capture_command, args::OptionalText{"mode"}),
        command("capture_screen", capture_screen_command),
        command("reveal_overlay", reveal_overlay_command),
        command("close_overlay", close_overlay_command),
        command("get_save_path", get_save_path_command,
                args::OptionalRecord<SavePathOptions>{"options", read_save_path_options}),
        command("write_file", write_file_command, args::Text{"targetPath"}, args::Text{"dataUrl"},
                args::OptionalRecord<WriteOptions>{"options", read_write_options}),
        command("save_screenshot", save_screenshot_command, args::Text{"dataUrl"},
                args::OptionalRecord<WriteOptions>{"options", read_write_options}),
        command("copy_to_clipboard", copy_to_clipboard_command, args::Text{"dataUrl"}),
        command("copy_file_path", copy_file_path_command, args::Text{"dataUrl"}),
        command("share_whatsapp", share_whatsapp_command, args::Text{"dataUrl"}),
    };
    return table;
}

bool dispatch_command(const CommandContext& context, host::Invocation& call) {
    return dispatch_command(command_table(), context, call);
}

}  // namespace pictorn
