// config.json's reader: whatever it accepts reads back to the same record through
// the file form, the compact form and the value form, and the written texts are
// JSON holding exactly the value form.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "config/config_json.h"
#include "fuzz_check.h"

using namespace pictorn;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    Result<AppConfig> config = app_config_from_text(text);
    if (!config) {
        FUZZ_CHECK(!config.error().empty());
        return 0;
    }
    const nlohmann::json value = app_config_to_value(*config);

    Result<std::string> pretty = app_config_to_pretty_json(*config);
    FUZZ_CHECK(pretty);
    Result<AppConfig> from_pretty = app_config_from_text(*pretty);
    FUZZ_CHECK(from_pretty && *from_pretty == *config);
    FUZZ_CHECK(nlohmann::json::parse(*pretty) == value);

    Result<std::string> compact = app_config_to_json(*config);
    FUZZ_CHECK(compact);
    Result<AppConfig> from_compact = app_config_from_text(*compact);
    FUZZ_CHECK(from_compact && *from_compact == *config);
    FUZZ_CHECK(nlohmann::json::parse(*compact) == value);

    Result<AppConfig> from_value = app_config_from_value(value);
    FUZZ_CHECK(from_value && *from_value == *config);
    return 0;
}
