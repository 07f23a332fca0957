#include "lib/export_commands.h"

#include "config/config_manager.h"
#include "lib/share_flow.h"

namespace pictorn {

CommandResult get_save_path_command(const CommandContext& context, std::optional<SavePathOptions> options) {
    const AppConfig config = context.configMgr->get();
    return reply_text(save_target_json(resolve_save_target(context.app, config, options, system_save_services())));
}

CommandResult write_file_command(const CommandContext& context, std::string targetPath, std::string dataUrl,
                                 std::optional<WriteOptions> options) {
    const AppConfig config = context.configMgr->get();
    return reply_text(save_result_json(write_to_target(config, targetPath, dataUrl, options, system_save_services())));
}

CommandResult save_screenshot_command(const CommandContext& context, std::string dataUrl,
                                      std::optional<WriteOptions> options) {
    const AppConfig config = context.configMgr->get();
    return reply_text(
        save_result_json(save_screenshot(context.app, config, dataUrl, options, system_save_services())));
}

CommandResult copy_to_clipboard_command(const CommandContext&, std::string dataUrl) {
    Result<void> copied = copy_to_clipboard(dataUrl, system_share_services());
    if (!copied) return fail(copied.error());
    return reply_text("true");
}

CommandResult copy_file_path_command(const CommandContext&, std::string dataUrl) {
    Result<std::string> staged = copy_file_path(dataUrl, system_share_services());
    if (!staged) return fail(staged.error());
    return reply_text("true");
}

CommandResult share_whatsapp_command(const CommandContext&, std::string dataUrl) {
    return reply_text(share_result_json(share_whatsapp(dataUrl, system_share_services())));
}

}  // namespace pictorn
