// The compact and file forms are written straight from the records into one
// buffer; the value form is built member by member.
#include "config/config_json.h"
#include "config/config_schema.h"
#include "config/json_text.h"

namespace pictorn {
namespace {

using config_schema::Kind;
using config_schema::Record;

// Appends the record in table order without white space and keeps what the buffer already holds. A
// nested record recurses into the same buffer, giving text such as `{"a":true,"b":{"c":"x"}}`.
void append_compact(std::string& out, const Record& record, const void* owner) {
    out += '{';
    bool first = true;
    for (const auto& member : record.members) {
        // The comma goes before a member, not behind it, since app_config_from_text refuses a
        // comma in front of the closing brace.
        if (!first) out += ',';
        first = false;
        append_json_string(out, member.key);
        out += ':';
        switch (member.kind) {
            case Kind::flag: append_json_bool(out, config_schema::flag_of(member, owner)); break;
            case Kind::text: append_json_string(out, config_schema::text_of(member, owner)); break;
            case Kind::record:
                // The field function takes a non-const owner; nothing is written through the
                // pointer here.
                append_compact(out, *member.record, member.field(const_cast<void*>(owner)));
                break;
        }
    }
    out += '}';
}

// `indent`: the spaces of the line on which the record opens.
void append_pretty(std::string& out, const Record& record, const void* owner, size_t indent) {
    out += '{';
    bool first = true;
    for (const auto& member : record.members) {
        if (!first) out += ',';
        first = false;
        out += '\n';
        // Members stand two spaces deeper than the line of their brace. A record nested in one at
        // indent 0 opens on a line of 2 spaces, so it is given 2, puts its members at 4 and its
        // closing brace back at 2.
        out.append(indent + 2, ' ');
        append_json_string(out, member.key);
        out += ": ";
        switch (member.kind) {
            case Kind::flag: append_json_bool(out, config_schema::flag_of(member, owner)); break;
            case Kind::text: append_json_string(out, config_schema::text_of(member, owner)); break;
            case Kind::record:
                append_pretty(out, *member.record, member.field(const_cast<void*>(owner)),
                              indent + 2);
                break;
        }
    }
    out += '\n';
    out.append(indent, ' ');
    out += '}';
}

// Builds a tree with its own copies of the values. The default nlohmann object sorts its keys, so
// the table order that the text forms keep is not kept here.
nlohmann::json to_value(const Record& record, const void* owner) {
    nlohmann::json object = nlohmann::json::object();
    for (const auto& member : record.members) {
        const std::string key(member.key);
        switch (member.kind) {
            case Kind::flag: object[key] = config_schema::flag_of(member, owner); break;
            case Kind::text: object[key] = config_schema::text_of(member, owner); break;
            case Kind::record:
                object[key] = to_value(*member.record, member.field(const_cast<void*>(owner)));
                break;
        }
    }
    return object;
}

// The owner is untyped, so the record must be the table of the struct it points to.
std::string compact(const Record& record, const void* owner) {
    std::string out;
    // Only a first allocation; longer text makes the buffer grow.
    out.reserve(128);
    append_compact(out, record, owner);
    return out;
}

}  // namespace

// Starts at indent 0 and ends with the closing brace, without a final line feed.
Result<std::string> app_config_to_pretty_json(const AppConfig& config) {
    std::string out;
    out.reserve(128);
    append_pretty(out, config_schema::app_config, &config, 0);
    return out;
}

Result<std::string> app_config_to_json(const AppConfig& config) {
    return compact(config_schema::app_config, &config);
}

Result<std::string> hotkeys_config_to_json(const HotkeysConfig& hotkeys) {
    return compact(config_schema::hotkeys_config, &hotkeys);
}

Result<std::string> hotkey_item_to_json(const HotkeyItem& item) {
    return compact(config_schema::hotkey_item, &item);
}

// Adds the same bytes that app_config_to_json returns behind the existing text, so a configuration
// can be placed inside a larger one.
void append_app_config_json(std::string& out, const AppConfig& config) {
    append_compact(out, config_schema::app_config, &config);
}

nlohmann::json app_config_to_value(const AppConfig& config) {
    return to_value(config_schema::app_config, &config);
}

}  // namespace pictorn
