// The XDG autostart entry: written with the quoted executable and --silent, replaced
// on every enable, removed on disable, and one error line when it cannot be written.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/autostart.h"
#include "support/spare_user.h"

namespace {

namespace fs = std::filesystem;

class XdgAutostart : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/pictorn-autostart-XXXXXX";
        root_ = mkdtemp(pattern);
        setenv("XDG_CONFIG_HOME", root_.c_str(), 1);
    }
    void TearDown() override {
        std::error_code ignored;
        fs::permissions(root_, fs::perms::owner_all, ignored);
        fs::remove_all(root_, ignored);
    }
    fs::path entry() const { return fs::path(root_) / "autostart" / "pictorn.desktop"; }
    std::string read_entry() const {
        std::ifstream in(entry());
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    std::string root_;
};

TEST_F(XdgAutostart, EnabledWritesExecLineAndDisabledRemovesIt) {
    std::ostringstream err;
    pictorn::platform::sync_autostart(true, err);
    EXPECT_EQ(err.str(), "");
    std::string exe = fs::read_symlink("/proc/self/exe").string();
    std::string text = read_entry();
    EXPECT_EQ(text.rfind("[Desktop Entry]\n", 0), 0u);
    EXPECT_NE(text.find("\nExec=\"" + exe + "\" --silent\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nType=Application\n"), std::string::npos);

    std::ofstream(entry()) << "stale";
    pictorn::platform::sync_autostart(true, err);
    EXPECT_NE(read_entry().find("--silent"), std::string::npos);

    pictorn::platform::sync_autostart(false, err);
    EXPECT_FALSE(fs::exists(entry()));
    pictorn::platform::sync_autostart(false, err);
    EXPECT_EQ(err.str(), "");
    // Nothing is left beside the entry.
    EXPECT_TRUE(fs::is_empty(fs::path(root_) / "autostart"));
}

TEST_F(XdgAutostart, UnwritableFolderGivesOneLine) {
    // Root writes anywhere, so the write is tried as the spare user, who owns the tree.
    const fs::path folder = fs::path(root_) / "autostart";
    fs::create_directories(folder);
    if (geteuid() == 0) {
        ASSERT_EQ(::chown(root_.c_str(), pictorn::testing::kSpareId, pictorn::testing::kSpareId), 0);
        ASSERT_EQ(::chown(folder.c_str(), pictorn::testing::kSpareId, pictorn::testing::kSpareId), 0);
    }
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
    const std::string line = pictorn::testing::as_spare_user([] {
        std::ostringstream err;
        pictorn::platform::sync_autostart(true, err);
        return err.str();
    });
    EXPECT_EQ(line.rfind("[Startup] Error synchronizing Windows startup setting: Failed to write autostart entry: ", 0), 0u)
        << line;
    EXPECT_FALSE(fs::exists(entry()));
}

TEST_F(XdgAutostart, FolderInTheWayGivesOneLine) {
    // A file where the autostart folder should be.
    std::ofstream(fs::path(root_) / "autostart") << "not a folder";
    std::ostringstream err;
    pictorn::platform::sync_autostart(true, err);
    std::string line = err.str();
    EXPECT_EQ(line.rfind("[Startup] Error synchronizing Windows startup setting: Failed to ", 0), 0u) << line;
    EXPECT_NE(line.find("(os error "), std::string::npos) << line;
    EXPECT_EQ(line.find('\n'), line.size() - 1) << line;
}

}  // namespace
