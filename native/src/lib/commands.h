#pragma once
// The command dispatcher: a fixed table of named commands, each with the kinds of
// its arguments (read in order from the call's JSON object) and its body.
//
// A row of the table is one line:
//   command("open_url", open_url_command, args::Text{"url"}),
// where the body takes the injected values first, then one value per argument:
//   CommandResult open_url_command(const CommandContext&, std::string url);
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/host.h"
#include "result.h"

namespace pictorn {

class ConfigManager;
struct GuardedShortcutManager;

// The values the native side injects into every command; pages never send them.
struct CommandContext {
    host::App& app;
    std::shared_ptr<ConfigManager> configMgr;
    std::shared_ptr<GuardedShortcutManager> shortcutMgr;
};

// A body's reply, already written as JSON text (records keep their member order).
struct JsonReply {
    std::string text;
};
using CommandResult = Result<JsonReply>;

// Writes a value as the reply; a value that cannot be written gives the writer's message.
CommandResult reply_json(const nlohmann::json& value);
inline CommandResult reply_null() { return JsonReply{"null"}; }
inline CommandResult reply_text(std::string json_text) { return JsonReply{std::move(json_text)}; }

// What the argument readers see of one call.
struct CommandCall {
    std::string_view name;
    const nlohmann::json& args;
    bool bytes_payload = false;
};

namespace args {
struct Text {  // required text (an empty string is fine)
    const char* key;
    using type = std::string;
};
struct Flag {  // required true or false
    const char* key;
    using type = bool;
};
struct Value {  // required, any JSON value including null
    const char* key;
    using type = nlohmann::json;
};
struct OptionalText {  // missing and null both mean absent
    const char* key;
    using type = std::optional<std::string>;
};
template <class Record>
struct OptionalRecord {  // missing and null both mean absent; else read by the record's rules
    const char* key;
    Result<Record> (*read)(const nlohmann::json&);
    using type = std::optional<Record>;
};
}  // namespace args

// "invalid args `key` for command `name`: detail"
std::string invalid_args_text(std::string_view command, std::string_view key, std::string_view detail);

Result<std::string> read_argument(const CommandCall& call, const args::Text& kind);
Result<bool> read_argument(const CommandCall& call, const args::Flag& kind);
Result<nlohmann::json> read_argument(const CommandCall& call, const args::Value& kind);
Result<std::optional<std::string>> read_argument(const CommandCall& call, const args::OptionalText& kind);

// Shared by the readers: the value under the key, or the missing/bytes error; null
// counts as missing when allow_absent is set (then the result is nullptr).
Result<const nlohmann::json*> argument_value(const CommandCall& call, const char* key, bool allow_absent);

template <class Record>
Result<std::optional<Record>> read_argument(const CommandCall& call, const args::OptionalRecord<Record>& kind) {
    auto value = argument_value(call, kind.key, true);
    if (!value) return fail(value.error());
    if (!*value) return std::optional<Record>();
    auto record = kind.read(**value);
    if (!record) return fail(invalid_args_text(call.name, kind.key, record.error()));
    return std::optional<Record>(std::move(*record));
}

struct CommandRow {
    std::string_view name;
    std::function<CommandResult(const CommandContext&, const CommandCall&)> run;
};
using CommandTable = std::vector<CommandRow>;

namespace detail {
template <class Body, class Values>
CommandResult read_then_call(const CommandContext& context, const CommandCall&, const Body& body,
                             Values&& values) {
    return std::apply([&](auto&&... read) { return body(context, std::move(read)...); },
                      std::forward<Values>(values));
}
template <class Body, class Values, class Kind, class... Rest>
CommandResult read_then_call(const CommandContext& context, const CommandCall& call, const Body& body,
                             Values&& values, const Kind& kind, const Rest&... rest) {
    auto value = read_argument(call, kind);
    if (!value) return fail(value.error());  // the first unreadable argument ends the command
    return read_then_call(context, call, body,
                          std::tuple_cat(std::forward<Values>(values), std::make_tuple(std::move(*value))),
                          rest...);
}
}  // namespace detail

template <class Body, class... Kinds>
CommandRow command(std::string_view name, Body body, Kinds... kinds) {
    return {name, [body, kinds...](const CommandContext& context, const CommandCall& call) {
                return detail::read_then_call(context, call, body, std::tuple<>(), kinds...);
            }};
}

// The program's table (command_table.cpp).
const CommandTable& command_table();

// Answers a call of a command in the table (exactly once) and gives true; gives
// false, touching nothing, for a name not in it. Names match byte for byte.
// Every answer is UTF-8: bytes of a text that are not become U+FFFD.
bool dispatch_command(const CommandTable& table, const CommandContext& context, host::Invocation& call);
bool dispatch_command(const CommandContext& context, host::Invocation& call);

}  // namespace pictorn
