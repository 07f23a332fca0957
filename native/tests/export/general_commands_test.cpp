// The shell's general commands over a real ConfigManager in a scratch folder,
// with the autostart, the shell and the shortcut refresh recorded.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "config/config_json.h"
#include "config/config_manager.h"
#include "export_test_support.h"
#include "fakes/export_fake_host.h"
#include "lib/general_commands.h"

namespace {

using nlohmann::json;
using pictorn::testing::ScratchFolder;
namespace platform = pictorn::platform;

std::string join(const std::string& a, const std::string& b) {
    return platform::join_path(a, b, platform::native_path_rules());
}

struct Fixture {
    ScratchFolder home;
    std::vector<bool> autostart;
    std::vector<std::string> opened;          // addresses
    std::vector<std::string> opened_folders;  // by path
    std::vector<pictorn::HotkeysConfig> refreshed;
    std::vector<std::string> warnings;
    bool shell_accepts = true;
    std::shared_ptr<pictorn::ConfigManager> config;

    Fixture() {
        std::string folder = home.path();
        pictorn::ConfigEnvironment env;
        env.read_env = [folder](const char* name) -> std::optional<std::string> {
            std::string key = name;
            if (key == "APPDATA" || key == "XDG_CONFIG_HOME" || key == "HOME" || key == "USERPROFILE") return folder;
            return std::nullopt;
        };
        env.rules = platform::native_path_rules();
        config = pictorn::ConfigManager::create(env, [](const std::string&) {});
    }
    pictorn::GeneralServices services() {
        pictorn::GeneralServices s;
        s.sync_autostart = [this](bool enabled) { autostart.push_back(enabled); };
        s.open_path = [this](const std::string& target) {
            opened.push_back(target);
            return shell_accepts;
        };
        s.open_local_path = [this](const std::string& path) {
            opened_folders.push_back(path);
            return shell_accepts;
        };
        s.refresh_shortcuts = [this](const pictorn::HotkeysConfig& hotkeys) { refreshed.push_back(hotkeys); };
        s.warn = [this](const std::string& line) { warnings.push_back(line); };
        s.rules = platform::native_path_rules();
        return s;
    }
    std::string file_text() {
        std::ifstream in(pictorn::testing::fs_path(config->config_path()), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
};

TEST(UpdateConfig, SyncsAutostartAfterEveryUpdate) {
    Fixture f;
    auto updated = pictorn::update_config(*f.config, json{{"general", {{"startWithWindows", false}}}}, f.services());
    ASSERT_TRUE(updated);
    EXPECT_FALSE(updated->general.startWithWindows);
    updated = pictorn::update_config(*f.config, json{{"general", {{"startWithWindows", true}}}}, f.services());
    updated = pictorn::update_config(*f.config, json{{"general", {{"closeToTray", false}}}}, f.services());
    ASSERT_TRUE(updated);
    EXPECT_EQ(f.autostart, (std::vector<bool>{false, true, true}));
    EXPECT_TRUE(f.refreshed.empty());  // nothing re-applied to the shortcuts

    auto broken = pictorn::update_config(*f.config, json{{"general", {{"closeToTray", "no"}}}}, f.services());
    EXPECT_FALSE(broken);
    EXPECT_EQ(f.autostart.size(), 3u);
}

TEST(ResetConfig, SavesDefaultsThenAutostartThenShortcuts) {
    Fixture f;
    ASSERT_TRUE(pictorn::update_config(*f.config, json{{"hotkeys", {{"captureRegion", {{"key", "F9"}}}}}}, f.services()));
    f.autostart.clear();
    auto defaults = pictorn::reset_config(*f.config, f.services());
    ASSERT_TRUE(defaults);
    EXPECT_EQ(*defaults, f.config->get());
    EXPECT_EQ(defaults->hotkeys, pictorn::default_hotkeys());
    EXPECT_EQ(f.autostart, std::vector<bool>{true});
    EXPECT_EQ(f.refreshed, std::vector<pictorn::HotkeysConfig>{pictorn::default_hotkeys()});
}

TEST(SelectSaveFolder, StartFolderCancelAndChoice) {
    Fixture f;
    const std::string missing = join(f.home.path(), "missing");
    ASSERT_TRUE(pictorn::update_config(*f.config, json{{"save", {{"desktopFolder", missing}}}}, f.services()));
    const std::string before = f.file_text();

    pictorn::fakes::DialogFakeApp app;
    auto canceled = pictorn::select_save_folder(app, *f.config);
    ASSERT_TRUE(canceled);
    EXPECT_EQ(*canceled, std::nullopt);
    EXPECT_EQ(f.file_text(), before);

    const std::string chosen = join(f.home.path(), "chosen");
    app.answer_folder_dialog(chosen);
    auto picked = pictorn::select_save_folder(app, *f.config);
    ASSERT_TRUE(picked);
    EXPECT_EQ(*picked, chosen);
    EXPECT_EQ(f.config->get().save.desktopFolder, chosen);

    std::filesystem::create_directories(pictorn::testing::fs_path(chosen));
    (void)pictorn::select_save_folder(app, *f.config);

    auto dialogs = app.folder_dialogs();
    ASSERT_EQ(dialogs.size(), 3u);
    EXPECT_EQ(dialogs[0].title, "pictorn \u2014 Select Preferred Save Folder");
    EXPECT_EQ(dialogs[0].start_folder, "");  // the configured folder does not exist
    EXPECT_EQ(dialogs[2].start_folder, chosen);
    EXPECT_TRUE(f.autostart.size() == 1u);  // only the fixture's own update
}

// A stored folder with a NUL names nothing, even where the text before the NUL
// exists: the dialog opens at its own place, and choosing a folder mends the setting.
TEST(SelectSaveFolder, FolderWithNulStartsNowhere) {
    Fixture f;
    const std::string existing = join(f.home.path(), "shots");
    std::filesystem::create_directories(pictorn::testing::fs_path(existing));
    ASSERT_TRUE(pictorn::update_config(*f.config, json{{"save", {{"desktopFolder", existing + std::string(1, '\0') + "x"}}}},
                                       f.services()));
    pictorn::fakes::DialogFakeApp app;
    app.answer_folder_dialog(existing);
    auto picked = pictorn::select_save_folder(app, *f.config);
    ASSERT_TRUE(picked);
    ASSERT_EQ(app.folder_dialogs().size(), 1u);
    EXPECT_EQ(app.folder_dialogs()[0].start_folder, "");
    EXPECT_EQ(f.config->get().save.desktopFolder, existing);
}

TEST(OpenDesktopFolder, CreatesAndOpensTheFolder) {
    Fixture f;
    const std::string folder = join(join(f.home.path(), "a"), "b");
    ASSERT_TRUE(pictorn::update_config(*f.config, json{{"save", {{"desktopFolder", folder}}}}, f.services()));
    f.shell_accepts = false;
    pictorn::open_desktop_folder(*f.config, f.services());
    EXPECT_TRUE(platform::is_directory(folder));
    EXPECT_EQ(f.opened_folders, std::vector<std::string>{folder});

    // A stored path that names a file is not handed to the shell.
    const std::string file = join(f.home.path(), "tool.exe");
    pictorn::testing::write_text_file(file, "x");
    ASSERT_TRUE(pictorn::update_config(*f.config, json{{"save", {{"desktopFolder", file}}}}, f.services()));
    pictorn::open_desktop_folder(*f.config, f.services());
    EXPECT_EQ(f.opened_folders.size(), 1u);
    EXPECT_TRUE(f.opened.empty());
}

// Stored texts that read as addresses are folders under the working folder, and
// only ever reach the shell as paths.
TEST(OpenDesktopFolder, AddressLikeTextsOpenOnlyAsPaths) {
    Fixture f;
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(pictorn::testing::fs_path(f.home.path()));
    const bool posix = platform::native_path_rules() == platform::PathRules::posix;
    for (const std::string stored : {"file:///usr/bin/true", "scheme://x"}) {
        f.opened_folders.clear();
        ASSERT_TRUE(pictorn::update_config(*f.config, json{{"save", {{"desktopFolder", stored}}}}, f.services()));
        pictorn::open_desktop_folder(*f.config, f.services());
        if (posix) {
            EXPECT_TRUE(std::filesystem::is_directory(std::filesystem::path(f.home.path()) / stored)) << stored;
            EXPECT_EQ(f.opened_folders, std::vector<std::string>{stored});
        }
    }
    std::filesystem::current_path(previous);
    EXPECT_TRUE(f.opened.empty());
}

// The command never fails: the folder is neither created nor opened, and the
// reason goes to the diagnostic line.
TEST(OpenDesktopFolder, FolderWithNulIsLeftUntouched) {
    Fixture f;
    const std::string prefix = join(f.home.path(), "cut");
    for (const std::string& stored : {prefix + std::string(1, '\0') + "x", std::string(1, '\0')}) {
        f.warnings.clear();
        ASSERT_TRUE(pictorn::update_config(*f.config, json{{"save", {{"desktopFolder", stored}}}}, f.services()));
        pictorn::open_desktop_folder(*f.config, f.services());
        EXPECT_EQ(f.warnings, std::vector<std::string>{
                                  "[Folders] Warning: Failed to open the desktop folder: Folder path cannot contain a NUL character"});
    }
    EXPECT_FALSE(platform::path_exists(prefix));
    EXPECT_TRUE(f.opened_folders.empty());
    EXPECT_TRUE(f.opened.empty());
}

TEST(OpenFolder, TrimsChecksCreatesAndOpens) {
    Fixture f;
    const std::string missing = join(join(f.home.path(), "new"), "deeper");
    const std::string file = join(f.home.path(), "file.txt");
    pictorn::testing::write_text_file(file, "x");
    const bool windows = platform::native_path_rules() == platform::PathRules::windows;
    struct Case {
        std::string path;
        std::optional<std::string> error;
    };
    const std::vector<Case> cases = {
        {" \t" + missing + "\n ", std::nullopt},
        {"", "Folder path cannot be empty"},
        {" \u00a0 ", "Folder path cannot be empty"},
        {"relative\\folder", "Folder path must be an absolute path"},
        {windows ? "C:folder" : "folder/x", "Folder path must be an absolute path"},
        {file, "Specified path is not a valid directory"},
        {join(f.home.path(), "cut") + std::string(1, '\0') + "x", "Folder path cannot contain a NUL character"},
    };
    for (const auto& c : cases) {
        f.opened_folders.clear();
        auto outcome = pictorn::open_folder(c.path, f.services());
        if (c.error) {
            ASSERT_FALSE(outcome) << c.path;
            EXPECT_EQ(outcome.error(), *c.error);
            EXPECT_TRUE(f.opened_folders.empty());
        } else {
            EXPECT_TRUE(outcome) << outcome.error();
            EXPECT_TRUE(platform::is_directory(missing));
            EXPECT_EQ(f.opened_folders, std::vector<std::string>{missing});
        }
    }
    EXPECT_TRUE(f.opened.empty());
    EXPECT_FALSE(platform::path_exists(join(f.home.path(), "relative\\folder")));
    EXPECT_FALSE(platform::path_exists(join(f.home.path(), "cut")));
}

TEST(OpenUrl, OnlyHttpAndHttps) {
    Fixture f;
    const std::pair<const char*, const char*> accepted[] = {
        {"https://example.com/a", "https://example.com/a"},
        {" \thttp://example.com ", "http://example.com"},
        {"http://", "http://"},
    };
    for (auto [url, opened] : accepted) {
        f.opened.clear();
        auto outcome = pictorn::open_url(url, f.services());
        ASSERT_TRUE(outcome) << url;
        EXPECT_TRUE(*outcome);
        EXPECT_EQ(f.opened, std::vector<std::string>{opened});
    }
    f.opened.clear();
    for (const char* url : {"HTTPS://example.com", "ftp://example.com", "example.com", "file:///etc/passwd",
                            "javascript:alert(1)", ""}) {
        auto outcome = pictorn::open_url(url, f.services());
        ASSERT_FALSE(outcome) << url;
        EXPECT_EQ(outcome.error(), "Only http and https URLs are allowed");
    }
    EXPECT_TRUE(f.opened.empty());
    f.shell_accepts = false;
    auto refused = pictorn::open_url("https://example.com", f.services());
    ASSERT_TRUE(refused);
    EXPECT_FALSE(*refused);
}

TEST(SystemInfo, FixedRecordInOrder) {
    EXPECT_EQ(pictorn::system_info_json(), R"({"version":"1.0.0","platform":"win32","arch":"x86_64"})");
}

}  // namespace
