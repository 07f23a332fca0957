#pragma once
// The JSON forms of the configuration: the file form (pretty, 30 lines, no final
// line feed), the compact form (no whitespace at all) and the value form (a JSON
// value whose objects keep their keys in byte order). Both readers are strict:
// every member present and of its kind, nothing converted; a record may also be
// given positionally, as an array of its members in their fixed order.
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "config/app_config.h"
#include "result.h"

namespace pictorn {

// The writers cannot fail for these records; the Result keeps the callers'
// error path in place should a member ever become unwritable.
Result<std::string> app_config_to_pretty_json(const AppConfig& config);
Result<std::string> app_config_to_json(const AppConfig& config);
Result<std::string> hotkeys_config_to_json(const HotkeysConfig& hotkeys);
Result<std::string> hotkey_item_to_json(const HotkeyItem& item);

// Appends the compact form to a JSON text under construction.
void append_app_config_json(std::string& out, const AppConfig& config);

nlohmann::json app_config_to_value(const AppConfig& config);

// Reads config.json's text (without byte-order mark). Errors end with
// " at line L column C".
Result<AppConfig> app_config_from_text(std::string_view text);

// Reads a value tree, members in key order. Errors carry no position.
Result<AppConfig> app_config_from_value(nlohmann::json value);

}  // namespace pictorn
