#pragma once
// The member table that drives every writer and reader of the configuration
// records: key, kind and place of each member, in the records' fixed order.
#include <span>
#include <string>
#include <string_view>

namespace pictorn::config_schema {

enum class Kind { flag, text, record };

struct Record;

struct Member {
    std::string_view key;
    Kind kind;
    const Record* record;         // the member's record when kind == record
    void* (*field)(void* owner);  // the member inside its owner
};

struct Record {
    std::string_view name;  // "AppConfig", "GeneralConfig", ...
    std::span<const Member> members;
};

extern const Record app_config;
extern const Record general_config;
extern const Record hotkeys_config;
extern const Record hotkey_item;
extern const Record save_config;

inline bool& flag_of(const Member& member, void* owner) {
    return *static_cast<bool*>(member.field(owner));
}
inline std::string& text_of(const Member& member, void* owner) {
    return *static_cast<std::string*>(member.field(owner));
}
inline const bool& flag_of(const Member& member, const void* owner) {
    return flag_of(member, const_cast<void*>(owner));
}
inline const std::string& text_of(const Member& member, const void* owner) {
    return text_of(member, const_cast<void*>(owner));
}

// "struct GeneralConfig"
std::string expected_text(const Record& record);
// "struct GeneralConfig with 6 elements"
std::string length_text(const Record& record);

}  // namespace pictorn::config_schema
