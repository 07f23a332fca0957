#pragma once
// Command bodies of the save, clipboard and share commands for the dispatcher's table:
//   command("get_save_path", get_save_path_command,
//           args::OptionalRecord<SavePathOptions>{"options", read_save_path_options}),
//   command("write_file", write_file_command, args::Text{"targetPath"}, args::Text{"dataUrl"},
//           args::OptionalRecord<WriteOptions>{"options", read_write_options}),
//   command("save_screenshot", save_screenshot_command, args::Text{"dataUrl"},
//           args::OptionalRecord<WriteOptions>{"options", read_write_options}),
//   command("copy_to_clipboard", copy_to_clipboard_command, args::Text{"dataUrl"}),
//   command("copy_file_path", copy_file_path_command, args::Text{"dataUrl"}),
//   command("share_whatsapp", share_whatsapp_command, args::Text{"dataUrl"}),
#include <optional>
#include <string>

#include "lib/commands.h"
#include "lib/save_flow.h"

namespace pictorn {

CommandResult get_save_path_command(const CommandContext& context, std::optional<SavePathOptions> options);
CommandResult write_file_command(const CommandContext& context, std::string targetPath, std::string dataUrl,
                                 std::optional<WriteOptions> options);
CommandResult save_screenshot_command(const CommandContext& context, std::string dataUrl,
                                      std::optional<WriteOptions> options);
CommandResult copy_to_clipboard_command(const CommandContext& context, std::string dataUrl);
CommandResult copy_file_path_command(const CommandContext& context, std::string dataUrl);
CommandResult share_whatsapp_command(const CommandContext& context, std::string dataUrl);

}  // namespace pictorn
