#pragma once
// Owner of config.json and of the current configuration. Readers get copies;
// the writing operations store the whole record in the file first and swap it
// into memory only after the file was written.
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include <nlohmann/json.hpp>

#include "config/app_config.h"
#include "config/config_location.h"
#include "result.h"

namespace pictorn {

class ConfigManager {
public:
    // Receives the "[Config] Warning: ..." line, without line feed.
    using WarningSink = std::function<void(const std::string& line)>;

    // Locates config.json from the process environment, loads it or writes the
    // defaults there. Never fails: an unusable file gives the defaults.
    static std::shared_ptr<ConfigManager> create();
    // The same with an explicit environment; warnings go to `warn` (standard
    // error when empty).
    static std::shared_ptr<ConfigManager> create(ConfigEnvironment environment,
                                                 WarningSink warn = {});

    AppConfig get() const;

    // Writes the record to config.json, then makes it current. On failure the
    // error is the system's text and nothing changed.
    Result<void> save(const AppConfig& config);

    // Deep-merges `partial` into the current record's value form, reads the
    // record back, normalises its save group and saves it.
    Result<AppConfig> update(nlohmann::json partial);

    Result<AppConfig> reset();
    Result<HotkeysConfig> reset_hotkeys();
    // `action`: "captureRegion", "captureFullscreen" or "captureWindow".
    Result<HotkeyItem> update_shortcut(const std::string& action, const std::string& key,
                                       bool enabled);

    const std::string& config_path() const { return config_path_; }

private:
    ConfigManager(std::string config_path, ConfigEnvironment environment, AppConfig current);

    // Writes and swaps in; the caller holds write_mutex_.
    Result<void> store(const AppConfig& config);

    const std::string config_path_;
    const ConfigEnvironment environment_;

    // Guards only the copy in get() and the swap in store().
    mutable std::mutex record_mutex_;
    AppConfig current_;

    // Serialises the writing operations from their copy to their swap, so that
    // overlapping updates cannot lose one another's change.
    std::mutex write_mutex_;
};

// Objects merge key by key at any depth (a missing member starts as null);
// anything else replaces its target whole.
void merge_json(nlohmann::json& target, nlohmann::json patch);

// format: lower-cased, "jpeg"/"jpg" -> "jpg", "webp" stays, all else "png";
// saveMode: "desktop" stays, all else "ask"; qualityLevel: "low", "medium" and
// "high" stay, all else "medium". Case-sensitive except for format.
SaveConfig normalize_save_config(SaveConfig save);

}  // namespace pictorn
