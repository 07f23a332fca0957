// The program's commands. Each row: name, body, then the argument kinds in reading
// order. A command whose body is not built yet is simply not listed.
#include "config/config_json.h"
#include "config/config_manager.h"
#include "lib/commands.h"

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
        command("open_about", open_about_command),
    };
    return table;
}

bool dispatch_command(const CommandContext& context, host::Invocation& call) {
    return dispatch_command(command_table(), context, call);
}

}  // namespace pictorn
