#include "config/config_manager.h"

#include <cstdio>
#include <filesystem>
#include <optional>

#include "config/config_json.h"
#include "diagnostics.h"
#include "platform/file_replace.h"
#include "platform/files.h"
#include "utf8.h"

namespace pictorn {
namespace {

std::filesystem::path utf8_path(const std::string& path) {
    return std::filesystem::path(
        std::u8string(reinterpret_cast<const char8_t*>(path.data()), path.size()));
}

// Far beyond any configuration this program writes, and small enough to read.
constexpr size_t kMaxConfigBytes = 16 * 1024 * 1024;

// The file's bytes, or nullopt when it is missing, unreadable, too large or no
// regular file (a FIFO would block the start, a device might never end).
std::optional<std::string> read_whole_file(const std::string& path) {
    Result<std::string> bytes = platform::read_regular_file(path, kMaxConfigBytes);
    if (!bytes) return std::nullopt;
    return std::move(bytes).value();
}

// The stored record, or nullopt when the defaults must be taken.
std::optional<AppConfig> load(const std::string& path, const ConfigManager::WarningSink& warn) {
    std::optional<std::string> bytes = read_whole_file(path);
    if (!bytes || !utf8::is_valid(*bytes)) return std::nullopt;
    std::string_view text = *bytes;
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    Result<AppConfig> config = app_config_from_text(text);
    if (!config) {
        warn("[Config] Warning: Failed to parse " + path + ": " + config.error());
        return std::nullopt;
    }
    return std::move(config).value();
}

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::shared_ptr<ConfigManager> ConfigManager::create() {
    return create(ConfigEnvironment::of_process());
}

std::shared_ptr<ConfigManager> ConfigManager::create(ConfigEnvironment environment,
                                                     WarningSink warn) {
    if (!warn) warn = warn_on_stderr;
    ConfigLocation location = config_location(environment);
    std::error_code ignored;
    std::filesystem::create_directories(utf8_path(location.folder), ignored);

    std::optional<AppConfig> stored = load(location.file, warn);
    const bool take_defaults = !stored;
    AppConfig current =
        stored ? std::move(*stored) : default_app_config(default_desktop_folder(environment));
    std::shared_ptr<ConfigManager> manager(
        new ConfigManager(std::move(location.file), std::move(environment), current));
    if (take_defaults) {
        // The defaults stay in memory even when they cannot be written.
        std::lock_guard writing(manager->write_mutex_);
        (void)manager->store(current);
    }
    return manager;
}

ConfigManager::ConfigManager(std::string config_path, ConfigEnvironment environment,
                             AppConfig current)
    : config_path_(std::move(config_path)),
      environment_(std::move(environment)),
      current_(std::move(current)) {}

AppConfig ConfigManager::get() const {
    std::lock_guard lock(record_mutex_);
    return current_;
}

Result<void> ConfigManager::store(const AppConfig& config) {
    Result<std::string> text = app_config_to_pretty_json(config);
    if (!text) return fail(text.error());
    Result<void> written = platform::replace_file(config_path_, *text);
    if (!written) return written;
    std::lock_guard lock(record_mutex_);
    current_ = config;
    return {};
}

Result<void> ConfigManager::save(const AppConfig& config) {
    std::lock_guard writing(write_mutex_);
    return store(config);
}

Result<AppConfig> ConfigManager::update(nlohmann::json partial) {
    std::lock_guard writing(write_mutex_);
    nlohmann::json value = app_config_to_value(get());
    merge_json(value, std::move(partial));
    Result<AppConfig> next = app_config_from_value(std::move(value));
    if (!next) return next;
    next->save = normalize_save_config(std::move(next->save));
    if (Result<void> saved = store(*next); !saved) return fail(saved.error());
    return next;
}

Result<AppConfig> ConfigManager::reset() {
    std::lock_guard writing(write_mutex_);
    AppConfig defaults = default_app_config(default_desktop_folder(environment_));
    if (Result<void> saved = store(defaults); !saved) return fail(saved.error());
    return defaults;
}

Result<HotkeysConfig> ConfigManager::reset_hotkeys() {
    std::lock_guard writing(write_mutex_);
    AppConfig config = get();
    config.hotkeys = default_hotkeys();
    if (Result<void> saved = store(config); !saved) return fail(saved.error());
    return config.hotkeys;
}

Result<HotkeyItem> ConfigManager::update_shortcut(const std::string& action,
                                                  const std::string& key, bool enabled) {
    std::lock_guard writing(write_mutex_);
    AppConfig config = get();
    HotkeyItem* item = action == "captureRegion"       ? &config.hotkeys.captureRegion
                       : action == "captureFullscreen" ? &config.hotkeys.captureFullscreen
                       : action == "captureWindow"     ? &config.hotkeys.captureWindow
                                                       : nullptr;
    if (!item) return fail("Unknown action: " + action);
    *item = HotkeyItem{key, enabled};
    if (Result<void> saved = store(config); !saved) return fail(saved.error());
    return *item;
}

void merge_json(nlohmann::json& target, nlohmann::json patch) {
    if (target.is_object() && patch.is_object()) {
        for (auto it = patch.begin(); it != patch.end(); ++it)
            merge_json(target[it.key()], std::move(it.value()));
    } else {
        target = std::move(patch);
    }
}

SaveConfig normalize_save_config(SaveConfig save) {
    // Lower-casing ASCII is enough: no other character lower-cases onto the
    // letters of the names compared here.
    std::string format = save.format;
    for (char& c : format) c = ascii_lower(c);
    if (format == "jpeg" || format == "jpg") {
        save.format = "jpg";
    } else if (format == "webp") {
        save.format = "webp";
    } else {
        save.format = "png";
    }
    if (save.saveMode != "desktop") save.saveMode = "ask";
    if (save.qualityLevel != "low" && save.qualityLevel != "medium" && save.qualityLevel != "high")
        save.qualityLevel = "medium";
    return save;
}

}  // namespace pictorn
