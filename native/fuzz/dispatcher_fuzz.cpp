// A page's command message as the host reads it, then the dispatcher's argument
// handling with the program's argument kinds and option readers: a message that
// cannot be read (nested too deeply, say) is rejected with a text; every call of
// a known name is answered exactly once, with JSON text (an argument error as a
// JSON string); an unknown name is not answered.
// Input: flags byte (bit 0: bytes payload), command name, line feed, JSON arguments;
// the message posted is {"cmd":<name>,"args":<arguments>} (with "bytes":true).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fakes/fake_host.h"
#include "fuzz_check.h"
#include "host/page_message.h"
#include "lib/commands.h"
#include "lib/save_flow.h"

using namespace pictorn;
using nlohmann::json;

namespace {

json optional_text(const std::optional<std::string>& text) { return text ? json(*text) : json(); }

// The kinds of the program's rows, under their names; the bodies echo what they read.
const CommandTable& fuzz_table() {
    static const CommandTable table = {
        command("get_config", [](const CommandContext&) { return reply_null(); }),
        command("update_config", [](const CommandContext&, json partial) { return reply_json(partial); },
                args::Value{"partial"}),
        command("open_url", [](const CommandContext&, std::string url) { return reply_json(url); },
                args::Text{"url"}),
        command("update_shortcut",
                [](const CommandContext&, std::string action, std::string key, bool enabled) {
                    return reply_json(json{action, key, enabled});
                },
                args::Text{"action"}, args::Text{"key"}, args::Flag{"enabled"}),
        command("trigger_capture",
                [](const CommandContext&, std::optional<std::string> mode) { return reply_json(optional_text(mode)); },
                args::OptionalText{"mode"}),
        command("get_save_path",
                [](const CommandContext&, std::optional<SavePathOptions> options) {
                    if (!options) return reply_null();
                    return reply_json(json{optional_text(options->formatOverride), optional_text(options->modeOverride),
                                           optional_text(options->folderOverride)});
                },
                args::OptionalRecord<SavePathOptions>{"options", read_save_path_options}),
        command("write_file",
                [](const CommandContext&, std::string target, std::string data_url, std::optional<WriteOptions> options) {
                    return reply_json(json{target, data_url.size(),
                                           options ? optional_text(options->qualityLevelOverride) : json("absent")});
                },
                args::Text{"targetPath"}, args::Text{"dataUrl"},
                args::OptionalRecord<WriteOptions>{"options", read_write_options}),
        command("save_screenshot",
                [](const CommandContext&, std::string, std::optional<WriteOptions>) -> CommandResult {
                    return fail("Image decode error: \xff not UTF-8");
                },
                args::Text{"dataUrl"}, args::OptionalRecord<WriteOptions>{"options", read_write_options}),
        command("copy_to_clipboard",
                [](const CommandContext&, std::string) -> CommandResult { throw std::runtime_error("thrown"); },
                args::Text{"dataUrl"}),
    };
    return table;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const bool bytes_payload = data[0] & 1;
    const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    const size_t line_end = rest.find('\n');
    if (line_end == std::string_view::npos) return 0;
    std::string text = R"({"cmd":)" + json(std::string(rest.substr(0, line_end))).dump(-1, ' ', false, json::error_handler_t::replace);
    text += R"(,"args":)";
    text += rest.substr(line_end + 1);
    text += bytes_payload ? R"(,"bytes":true})" : "}";
    auto message = host::read_page_message(text);
    if (!message) {
        FUZZ_CHECK(!message.error().empty());
        return 0;
    }

    fakes::FakeApp app;
    CommandContext context{app, nullptr, nullptr};
    fakes::RecordedCall call(std::move(message->command), std::move(message->args), message->bytes_payload);
    const bool known = dispatch_command(fuzz_table(), context, call.invocation);

    if (!known) {
        FUZZ_CHECK(call.resolves + call.rejects == 0);
        return 0;
    }
    FUZZ_CHECK(call.resolves + call.rejects == 1);
    const json answer = json::parse(call.value, nullptr, false);
    FUZZ_CHECK(!answer.is_discarded());
    if (call.rejects) FUZZ_CHECK(answer.is_string() && !answer.get_ref<const std::string&>().empty());
    return 0;
}
