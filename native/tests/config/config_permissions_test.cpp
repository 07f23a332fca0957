// config.json as an ordinary user (the suites run as root, which passes every
// permission check): a writable file in a folder that takes no new files is
// saved in place; a read-only file fails every write and keeps the record.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <sstream>

#include "config_test_support.h"
#include "fakes/temp_config.h"
#include "support/spare_user.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

TEST(ConfigPermissions, ReadOnlyFolderAndReadOnlyFileAsAnOrdinaryUser) {
    const std::string report = pictorn::testing::as_spare_user([] {
        std::ostringstream out;
        pictorn::testing::TempConfig config;
        const fs::path file(config.manager->config_path());
        const fs::path folder = file.parent_path();

        ::chmod(folder.c_str(), 0555);
        const auto in_place = config.manager->update(json{{"general", {{"closeToTray", false}}}});
        out << "read-only folder: " << (in_place ? "saved" : in_place.error()) << ", file says closeToTray "
            << (pictorn::testing::read_file(file).find("\"closeToTray\": false") != std::string::npos) << "\n";

        ::chmod(folder.c_str(), 0755);
        ::chmod(file.c_str(), 0444);
        const std::string before = pictorn::testing::read_file(file);
        const auto refused = config.manager->update(json{{"general", {{"closeToTray", true}}}});
        out << "read-only file: " << (refused ? "saved" : refused.error()) << ", file kept "
            << (pictorn::testing::read_file(file) == before) << ", record kept "
            << !config.manager->get().general.closeToTray << "\n";
        size_t entries = 0;
        for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder)) ++entries;
        out << "entries: " << entries << "\n";
        return out.str();
    });
    EXPECT_EQ(report,
              "read-only folder: saved, file says closeToTray 1\n"
              "read-only file: Permission denied (os error 13), file kept 1, record kept 1\n"
              "entries: 1\n");
}

}  // namespace
