#pragma once
// Fixtures of the shortcut tests: a configuration in a throw-away folder, a hook
// backend that starts no thread, and a wall clock the test moves by hand.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "config/config_manager.h"
#include "platform/environment.h"
#include "shortcuts/hook_bindings.h"
#include "shortcuts/shortcut_manager.h"

namespace pictorn::testing {

class TempConfig {
public:
    TempConfig() {
        std::random_device seed;
        folder_ = std::filesystem::temp_directory_path() /
                  ("pictorn-shortcut-test-" + std::to_string(seed()) + std::to_string(seed()));
        std::filesystem::create_directories(folder_);
        const auto u8 = folder_.u8string();
        const std::string base(u8.begin(), u8.end());
        variables_ = {{"APPDATA", base}, {"XDG_CONFIG_HOME", base}, {"USERPROFILE", base}, {"HOME", base}};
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
        std::filesystem::remove_all(folder_, ignored);
    }
    TempConfig(const TempConfig&) = delete;
    TempConfig& operator=(const TempConfig&) = delete;

    // Makes every later save fail: config.json becomes a folder.
    void break_file() {
        const std::filesystem::path file(manager->config_path());
        std::filesystem::remove(file);
        std::filesystem::create_directories(file / "blocked");
    }

    std::shared_ptr<ConfigManager> manager;

private:
    std::filesystem::path folder_;
    std::map<std::string, std::string> variables_;
};

// Records what the manager asks of the OS side; a started "thread" takes id 77.
struct FakeHookBackend {
    int starts = 0;
    std::vector<std::uint32_t> posts;
    RunningFlag running;
    HookThreadId thread_id;

    HookThreadBackend backend() {
        return {[this](RunningFlag r, HookThreadId id) {
                    ++starts;
                    running = r;
                    thread_id = id;
                },
                [this](std::uint32_t id) {
                    posts.push_back(id);
                    return true;
                }};
    }
};

// Each reading is the previous one plus `step` (1000 ms unless set).
struct SteppingClock {
    std::shared_ptr<std::atomic<std::int64_t>> ms = std::make_shared<std::atomic<std::int64_t>>(1'700'000'000'000);
    std::int64_t step = 1000;

    WallClock clock() const {
        auto cell = ms;
        auto by = step;
        return [cell, by] {
            return std::chrono::system_clock::time_point(std::chrono::milliseconds(cell->fetch_add(by) + by));
        };
    }
};

inline std::chrono::system_clock::time_point at_ms(std::int64_t ms) {
    return std::chrono::system_clock::time_point(std::chrono::milliseconds(ms));
}

}  // namespace pictorn::testing
