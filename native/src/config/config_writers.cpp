// The compact and file forms are written straight from the records into one
// buffer; the value form is built member by member.
#include "config/config_json.h"
#include "config/config_schema.h"

namespace pictorn {
namespace {

using config_schema::Kind;
using config_schema::Record;

constexpr char kHexDigits[] = "0123456789abcdef";

void append_text(std::string& out, std::string_view text) {
    out += '"';
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        switch (byte) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case 0x08: out += "\\b"; break;
            case 0x09: out += "\\t"; break;
            case 0x0A: out += "\\n"; break;
            case 0x0C: out += "\\f"; break;
            case 0x0D: out += "\\r"; break;
            default:
                if (byte < 0x20) {
                    out += "\\u00";
                    out += kHexDigits[byte >> 4];
                    out += kHexDigits[byte & 0xF];
                } else {
                    out += c;
                }
        }
    }
    out += '"';
}

void append_flag(std::string& out, bool flag) { out += flag ? "true" : "false"; }

void append_compact(std::string& out, const Record& record, const void* owner) {
    out += '{';
    bool first = true;
    for (const auto& member : record.members) {
        if (!first) out += ',';
        first = false;
        append_text(out, member.key);
        out += ':';
        switch (member.kind) {
            case Kind::flag: append_flag(out, config_schema::flag_of(member, owner)); break;
            case Kind::text: append_text(out, config_schema::text_of(member, owner)); break;
            case Kind::record:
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
        out.append(indent + 2, ' ');
        append_text(out, member.key);
        out += ": ";
        switch (member.kind) {
            case Kind::flag: append_flag(out, config_schema::flag_of(member, owner)); break;
            case Kind::text: append_text(out, config_schema::text_of(member, owner)); break;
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

std::string compact(const Record& record, const void* owner) {
    std::string out;
    out.reserve(128);
    append_compact(out, record, owner);
    return out;
}

}  // namespace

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

void append_app_config_json(std::string& out, const AppConfig& config) {
    append_compact(out, config_schema::app_config, &config);
}

nlohmann::json app_config_to_value(const AppConfig& config) {
    return to_value(config_schema::app_config, &config);
}

}  // namespace pictorn
