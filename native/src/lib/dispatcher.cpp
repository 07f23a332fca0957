#include <exception>

#include "lib/commands.h"
#include "utf8.h"

namespace pictorn {

namespace {

using nlohmann::json;

std::string dump(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

// The JSON reader's wording: the type found, then the type expected.
std::string found_type(const json& value) {
    switch (value.type()) {
        case json::value_t::null: return "null";
        case json::value_t::boolean: return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
        case json::value_t::number_integer:
        case json::value_t::number_unsigned: return "integer `" + dump(value) + "`";
        case json::value_t::number_float: return "floating point `" + dump(value) + "`";
        case json::value_t::string: return "string " + dump(value);
        case json::value_t::array: return "sequence";
        case json::value_t::object: return "map";
        default: return "bytes";
    }
}

std::string wrong_type(const json& value, const char* expected) {
    return "invalid type: " + found_type(value) + ", expected " + expected;
}

}  // namespace

CommandResult reply_json(const json& value) {
    try {
        return JsonReply{value.dump()};
    } catch (const std::exception& error) {
        return fail(error.what());
    }
}

std::string invalid_args_text(std::string_view command, std::string_view key, std::string_view detail) {
    std::string text = "invalid args `";
    text += key;
    text += "` for command `";
    text += command;
    text += "`: ";
    text += detail;
    return text;
}

Result<const json*> argument_value(const CommandCall& call, const char* key, bool allow_absent) {
    std::string command(call.name);
    if (call.bytes_payload)
        return fail(invalid_args_text(call.name, key,
                                      "command " + command + " expected a value for key " + key +
                                          " but the IPC call used a bytes payload"));
    auto found = call.args.is_object() ? call.args.find(key) : call.args.end();
    if (found == call.args.end() || (allow_absent && found->is_null())) {
        if (allow_absent) return static_cast<const json*>(nullptr);
        return fail(invalid_args_text(call.name, key, "command " + command + " missing required key " + key));
    }
    return &*found;
}

Result<std::string> read_argument(const CommandCall& call, const args::Text& kind) {
    auto value = argument_value(call, kind.key, false);
    if (!value) return fail(value.error());
    if (!(*value)->is_string()) return fail(invalid_args_text(call.name, kind.key, wrong_type(**value, "a string")));
    return (*value)->get<std::string>();
}

Result<bool> read_argument(const CommandCall& call, const args::Flag& kind) {
    auto value = argument_value(call, kind.key, false);
    if (!value) return fail(value.error());
    if (!(*value)->is_boolean()) return fail(invalid_args_text(call.name, kind.key, wrong_type(**value, "a boolean")));
    return (*value)->get<bool>();
}

Result<json> read_argument(const CommandCall& call, const args::Value& kind) {
    auto value = argument_value(call, kind.key, false);
    if (!value) return fail(value.error());
    return **value;
}

Result<std::optional<std::string>> read_argument(const CommandCall& call, const args::OptionalText& kind) {
    auto value = argument_value(call, kind.key, true);
    if (!value) return fail(value.error());
    if (!*value) return std::optional<std::string>();
    if (!(*value)->is_string()) return fail(invalid_args_text(call.name, kind.key, wrong_type(**value, "a string")));
    return std::optional<std::string>((*value)->get<std::string>());
}

bool dispatch_command(const CommandTable& table, const CommandContext& context, host::Invocation& call) {
    const CommandRow* row = nullptr;
    for (const auto& candidate : table) {
        if (candidate.name == call.command) {
            row = &candidate;
            break;
        }
    }
    if (!row) return false;
    CommandCall command_call{row->name, call.args, call.bytes_payload};
    CommandResult outcome = fail("");
    try {
        outcome = row->run(context, command_call);
    } catch (const std::exception& error) {
        outcome = fail(error.what());
    }
    if (outcome) {
        // Bodies write texts as they got them; a page's JSON reader takes only UTF-8.
        if (!utf8::is_valid(outcome->text)) outcome->text = utf8::repaired(outcome->text);
        call.resolve(std::move(outcome->text));
    } else {
        call.reject(dump(json(outcome.error())));
    }
    return true;
}

}  // namespace pictorn
