/*
 * Builds a ConfigManager on a private set of variables instead of the process environment, so a
 * test does not touch the user's own settings. The constructor makes the folder before creating
 * the manager, and the destructor lets go of the manager before deleting the folder.
 */
#pragma once
// A configuration manager whose config.json lives in a throw-away folder: every
// location variable points there, and the folder goes when the test ends.
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>

#include "config/config_manager.h"
#include "platform/environment.h"

namespace pictorn::testing {

class TempConfig {
public:
    TempConfig() {
        std::random_device seed;
        // Two random numbers in the name keep test processes running side by side apart.
        folder_ = std::filesystem::temp_directory_path() /
                  ("pictorn-config-test-" + std::to_string(seed()) + std::to_string(seed()));
        std::filesystem::create_directories(folder_);
        const auto u8 = folder_.u8string();
        // u8string() yields char8_t text in C++20, so the bytes are copied into a plain string.
        const std::string base(u8.begin(), u8.end());
        variables_ = {{"APPDATA", base}, {"XDG_CONFIG_HOME", base}, {"USERPROFILE", base}, {"HOME", base}};
        // The lookup owns a copy, so it stays valid if someone holds the manager longer than this
        // object.
        auto variables = variables_;
        ConfigEnvironment environment{[variables](const char* name) -> std::optional<std::string> {
                                          auto found = variables.find(name);
                                          if (found == variables.end()) return std::nullopt;
                                          return found->second;
                                      },
                                      platform::native_path_rules()};
        manager = ConfigManager::create(environment, [](const std::string&) {});
    }
    ~TempConfig() {
        manager.reset();
        std::error_code ignored;
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::filesystem::remove_all(folder_, ignored);
    }
    TempConfig(const TempConfig&) = delete;
    TempConfig& operator=(const TempConfig&) = delete;

    // Makes every later save fail: config.json becomes a folder.
    void break_file() {
        // The file has to go first, or the folder could not take its name. The inner folder keeps
        // config.json from being empty, so a plain remove cannot clear it; for the same reason a
        // second call here throws.
        const std::filesystem::path file(manager->config_path());
        std::filesystem::remove(file);
        std::filesystem::create_directories(file / "blocked");
    }

    std::shared_ptr<ConfigManager> manager;

private:
    std::filesystem::path folder_;
    std::map<std::string, std::string> variables_;
};

}  // namespace pictorn::testing
