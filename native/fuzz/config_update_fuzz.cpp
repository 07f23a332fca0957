// The update path without the file: a JSON patch deep-merged into the defaults'
// value form, read by the value reader and normalised. A record it accepts has a
// value form that reads back to itself, and normalising is settled after one pass.
#include <cstddef>
#include <cstdint>

#include "config/config_json.h"
#include "config/config_manager.h"
#include "fuzz_check.h"

using namespace pictorn;
using nlohmann::json;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    json patch = json::parse(data, data + size, nullptr, false);
    if (patch.is_discarded()) return 0;

    json value = app_config_to_value(default_app_config("/home/fuzz/Desktop/pictorn"));
    merge_json(value, patch);
    if (patch.is_object()) {
        for (const auto& [key, member] : patch.items()) FUZZ_CHECK(value.contains(key));
    } else {
        FUZZ_CHECK(value == patch);
    }

    Result<AppConfig> config = app_config_from_value(value);
    if (!config) {
        FUZZ_CHECK(!config.error().empty());
        return 0;
    }
    config->save = normalize_save_config(config->save);
    FUZZ_CHECK(normalize_save_config(config->save) == config->save);

    Result<AppConfig> again = app_config_from_value(app_config_to_value(*config));
    FUZZ_CHECK(again && *again == *config);
    Result<std::string> compact = app_config_to_json(*config);
    FUZZ_CHECK(compact);
    Result<AppConfig> from_text = app_config_from_text(*compact);
    FUZZ_CHECK(from_text && *from_text == *config);
    return 0;
}
