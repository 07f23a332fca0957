// config.json that is no regular file: a FIFO nobody writes would block the
// start for good, a link to /dev/zero would be read without end. Either is
// taken as a file that cannot be read: the defaults, no message, and the thing
// in the file's place stays as it was. The suite's timeout catches a hang.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>

#include "config/config_manager.h"
#include "config_test_support.h"

namespace {

namespace fs = std::filesystem;
using pictorn::testing::utf8_of;

TEST(ConfigSpecialFiles, SomethingElseThanAFileGivesTheDefaultsAndStays) {
    struct Case {
        const char* name;
        std::function<void(const fs::path& file)> place;
        std::function<bool(const fs::path& file)> unchanged;
    };
    const Case cases[] = {
        {"fifo", [](const fs::path& file) { ASSERT_EQ(mkfifo(file.c_str(), 0600), 0); },
         [](const fs::path& file) { return fs::is_fifo(fs::symlink_status(file)); }},
        {"link to /dev/zero", [](const fs::path& file) { fs::create_symlink("/dev/zero", file); },
         [](const fs::path& file) { return fs::is_symlink(file) && fs::read_symlink(file) == "/dev/zero"; }},
        {"folder",
         [](const fs::path& file) {
             fs::create_directories(file);
             pictorn::testing::write_file(file / "kept.txt", "kept");
         },
         [](const fs::path& file) {
             return fs::is_directory(fs::symlink_status(file)) &&
                    pictorn::testing::read_file(file / "kept.txt") == "kept";
         }},
    };
    for (const Case& c : cases) {
        pictorn::testing::TempFolder temp;
        const std::string base = utf8_of(temp.path() / "cfg");
        pictorn::testing::FakeEnvironment env;
        env.variables = {{"APPDATA", base}, {"XDG_CONFIG_HOME", base}, {"HOME", utf8_of(temp.path())}};
        const pictorn::ConfigEnvironment environment{env.lookup(), pictorn::platform::native_path_rules()};
        const fs::path file = temp.path() / "cfg" / "pictorn-app" / "config.json";
        fs::create_directories(file.parent_path());
        c.place(file);

        std::vector<std::string> warnings;
        auto manager = pictorn::ConfigManager::create(
            environment, [&](const std::string& line) { warnings.push_back(line); });
        EXPECT_EQ(manager->get(), pictorn::default_app_config(pictorn::default_desktop_folder(environment)))
            << c.name;
        EXPECT_TRUE(warnings.empty()) << c.name;
        EXPECT_TRUE(c.unchanged(file)) << c.name;
        EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator()), 1) << c.name;
    }
}

}  // namespace
