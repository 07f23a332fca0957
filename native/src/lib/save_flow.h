#pragma once
// Saving a screenshot: where the file goes (Save As dialog or an automatic name
// in the preferred folder) and writing it through the encoder. Every outcome is
// a reply record; nothing here fails.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "config/app_config.h"
#include "encode/encoder.h"
#include "host/host.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "result.h"

namespace pictorn {

struct SavePathOptions {
    std::optional<std::string> formatOverride;
    std::optional<std::string> modeOverride;
    std::optional<std::string> folderOverride;
};

struct WriteOptions {
    std::optional<std::string> qualityLevelOverride;
};

// From an object (unknown keys ignored; each value a string or null) or an
// array of exactly the fields in order. Errors are the JSON reader's texts.
Result<SavePathOptions> read_save_path_options(const nlohmann::json& value);
Result<WriteOptions> read_write_options(const nlohmann::json& value);

// A folder that no file system can name (a NUL in its text) is refused: not
// cancelled, no path, and `error` tells why.
struct SaveTarget {
    bool canceled = false;
    std::optional<std::string> targetPath;
    std::optional<std::string> fileName;
    std::optional<std::string> format;
    std::optional<std::string> error;
};

struct SaveResult {
    bool success = false;
    std::optional<std::string> filePath;
    std::optional<std::string> fileName;
    std::optional<uint64_t> fileSize;
    std::optional<std::string> format;
    uint64_t timestamp = 0;
    std::optional<std::string> error;
};

// Compact JSON, keys in the records' order, nulls written out.
std::string save_target_json(const SaveTarget& target);
std::string save_result_json(const SaveResult& result);

using EncodeAndWrite = std::function<EncodeOutcome(std::string_view path, std::string_view data_url,
                                                   std::string_view format, std::optional<uint8_t> quality)>;

// What the save flow takes from the system; tests hand in their own.
struct SaveServices {
    std::function<platform::LocalTime()> local_time;
    std::function<uint64_t()> now_ms;  // since 1970-01-01 UTC, 0 before it
    EncodeAndWrite encode_and_write;
    platform::PathRules rules = platform::native_path_rules();
};

// The clock, the encoder and the rules of the running system.
SaveServices system_save_services();

inline constexpr const char* kSaveDialogTitle = "pictorn \u2014 Save Screenshot";
inline constexpr const char* kSaveCanceled = "Save canceled by user";

// The dialog's filters: the requested format's first, "All Files (*.*)" last.
std::vector<host::FileFilter> save_dialog_filters(std::string_view format);

// "high" 100, "low" 70, anything else 90 (lower-cased first).
uint8_t quality_for_level(std::string_view level);

SaveTarget resolve_save_target(host::App& app, const AppConfig& config, const std::optional<SavePathOptions>& options,
                               const SaveServices& services);
SaveResult write_to_target(const AppConfig& config, std::string_view target_path, std::string_view data_url,
                           const std::optional<WriteOptions>& options, const SaveServices& services);
SaveResult save_screenshot(host::App& app, const AppConfig& config, std::string_view data_url,
                           const std::optional<WriteOptions>& options, const SaveServices& services);

// The folder of the file last chosen in the Save As dialog (memory only).
std::optional<std::string> last_dialog_folder();
void forget_last_dialog_folder();

}  // namespace pictorn
