// A process saving the configuration in a loop is killed at random moments:
// config.json must hold a whole record after every kill, and no more than one
// temporary (the killed process's own) may be left beside it.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <thread>

#include "config/config_json.h"
#include "config_test_support.h"
#include "fakes/temp_config.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

[[noreturn]] void save_forever(pictorn::ConfigManager& manager) {
    for (unsigned n = 0;; ++n) {
        const json patch = {{"general", {{"closeToTray", n % 2 == 0}}},
                            {"save", {{"desktopFolder", "/home/someone/Pictures/" + std::string(n % 50, 'x')}}}};
        (void)manager.update(patch);
    }
}

TEST(ConfigCrash, KilledSavesLeaveAWholeFileAndAtMostOneTemporary) {
    pictorn::testing::TempConfig config;
    const fs::path file(config.manager->config_path());
    const fs::path folder = file.parent_path();
    const unsigned seed = std::random_device{}();
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> delay_us(200, 60000);

    for (int kill = 0; kill < 40; ++kill) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) save_forever(*config.manager);
        std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
        ASSERT_EQ(::kill(child, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status));

        const auto record = pictorn::app_config_from_text(pictorn::testing::read_file(file));
        ASSERT_TRUE(record) << "kill " << kill << " (seed " << seed << "): " << record.error();
        size_t others = 0;
        for (const auto& entry : fs::directory_iterator(folder))
            if (entry.path() != file) ++others;
        ASSERT_LE(others, 1u) << "kill " << kill << " (seed " << seed << ")";
    }
}

}  // namespace
