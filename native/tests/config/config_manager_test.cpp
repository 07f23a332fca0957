/*
 * Drives ConfigManager against real files in a temporary folder: loading, replacing unusable
 * files, normalising, merging patches, failing writes and concurrent updates. The fixture points
 * the environment at that folder, a test may place a file, and open() then creates the manager,
 * which loads the file or writes the defaults. After a change the tests compare the manager's
 * record with the bytes on disk, because the two must agree, and after a refused change both must
 * be as before.
 */
#include <gtest/gtest.h>

#include <thread>

#include "config/config_json.h"
#include "config/config_manager.h"
#include "config_test_support.h"
#include "platform/environment.h"

namespace pictorn {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::default_file_lines;
using testing::default_file_text;
using testing::join_lines;
using testing::read_file;
using testing::utf8_of;
using testing::write_file;

// Selects the expected system error codes and the steps that differ between the platforms.
bool on_windows() { return platform::native_path_rules() == platform::PathRules::windows; }

// The lookups and the warning callback point into this fixture, so a manager must not outlive the
// test body that opened it.
class ConfigManagerTest : public ::testing::Test {
protected:
    testing::TempFolder temp;
    testing::FakeEnvironment env;
    std::vector<std::string> warnings;

    // Variables of both platforms are set to the same places, so either rule ends in
    // cfg/pictorn-app and the tests need no branch. The home folder is kept apart from cfg because
    // it only feeds the default desktop folder.
    void SetUp() override {
        const std::string base = utf8_of(temp.path() / "cfg");
        const std::string home = utf8_of(temp.path() / "home");
        env.variables = {{"APPDATA", base}, {"XDG_CONFIG_HOME", base}, {"USERPROFILE", home}, {"HOME", home}};
    }

    fs::path folder() const { return temp.path() / "cfg" / "pictorn-app"; }
    fs::path file() const { return folder() / "config.json"; }

    // The lookup reads `env.variables` when it is called, so a manager opened earlier sees later
    // changes to the table.
    ConfigEnvironment environment() const {
        return ConfigEnvironment{env.lookup(), platform::native_path_rules()};
    }

    // Creating the manager already loads the file or writes the defaults, so place_file must run
    // first. Warnings are appended to `warnings`, which a test opening several managers has to
    // clear itself.
    std::shared_ptr<ConfigManager> open() {
        return ConfigManager::create(environment(),
                                     [this](const std::string& line) { warnings.push_back(line); });
    }

    // Computed from the environment as it is at the call; after a change of the home variables it
    // gives another desktop folder.
    AppConfig defaults() const { return default_app_config(default_desktop_folder(environment())); }

    // The result is dereferenced unchecked, so pass only a record that can be written as JSON.
    std::string pretty(const AppConfig& config) const { return *app_config_to_pretty_json(config); }

    // The folder is created here because no manager has done so yet; a file left by an earlier
    // round is overwritten.
    void place_file(const std::string& bytes) {
        fs::create_directories(folder());
        write_file(file(), bytes);
    }

    // The sample file (desktop folder X:\Users\name\...) with line `number` replaced.
    static std::string sample_with_line(size_t number, std::vector<std::string> replacement) {
        // `number` counts from 1, so 5 is index 4, the closeToTray line. An empty replacement
        // removes the line, and two strings push the later lines down by one.
        auto lines = default_file_lines();
        lines.erase(lines.begin() + static_cast<long>(number - 1));
        lines.insert(lines.begin() + static_cast<long>(number - 1), replacement.begin(),
                     replacement.end());
        return join_lines(lines);
    }
};

// Opening alone must write the defaults to disk, without a warning, since a missing file is the
// normal first start.
TEST_F(ConfigManagerTest, WithoutAFileCreatesFolderAndDefaults) {
    auto manager = open();
    EXPECT_EQ(manager->config_path(), utf8_of(file()));
    EXPECT_EQ(manager->get(), defaults());
    EXPECT_EQ(read_file(file()), pretty(defaults()));
    EXPECT_TRUE(warnings.empty());
    // Only config.json: the temporary file was renamed into place.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder()), fs::directory_iterator()), 1);
}

// One byte-order mark is accepted on loading. Opening leaves a usable file untouched byte for
// byte, so the mark disappears only with the first save. The final comparison also pins that a
// saved file has no line feed at its end.
TEST_F(ConfigManagerTest, LoadsAFileWithByteOrderMarkAndDropsTheMarkOnSave) {
    const std::string text = "\xEF\xBB\xBF" + default_file_text();
    place_file(text);
    auto manager = open();
    EXPECT_EQ(manager->get(), testing::sample_defaults());
    EXPECT_EQ(read_file(file()), text);
    ASSERT_TRUE(manager->save(manager->get()).ok());
    EXPECT_EQ(read_file(file()), default_file_text());
}

// Text that cannot be parsed is reported once and replaced by the defaults on disk. Bytes that are
// not UTF-8 are replaced just the same, but without a warning.
TEST_F(ConfigManagerTest, UnusableFilesAreReplacedByTheDefaults) {
    struct Case {
        const char* name;
        std::string bytes;
        std::string message;  // of the warning; empty: no warning
    };
    // The columns count bytes from 1. In the syntax error, four blanks, the quoted name of 18, a
    // colon and a blank put "tru" at 25 to 27, so the comma at 28 is the faulty byte. With two
    // marks only the first is dropped, and the second is then the faulty byte at column 1.
    const Case cases[] = {
        {"syntax error", sample_with_line(3, {"    \"startWithWindows\": tru,"}),
         "expected ident at line 3 column 28"},
        {"missing field", sample_with_line(5, {}), "missing field `closeToTray` at line 8 column 4"},
        {"repeated field", sample_with_line(5, {"    \"closeToTray\": true,", "    \"closeToTray\": true,"}),
         "duplicate field `closeToTray` at line 6 column 18"},
        {"two byte-order marks", "\xEF\xBB\xBF\xEF\xBB\xBF" + default_file_text(),
         "expected value at line 1 column 1"},
        {"empty", "", "EOF while parsing a value at line 1 column 0"},
        {"not UTF-8", sample_with_line(27, {"    \"format\": \"p\xFFg\","}), ""},
        {"not UTF-8 outside strings", "\xC0\x80", ""},
    };
    for (const Case& c : cases) {
        // The callback keeps adding to one vector, so without this the count of 1 below would fail
        // from the second warning on.
        warnings.clear();
        place_file(c.bytes);
        auto manager = open();
        EXPECT_EQ(manager->get(), defaults()) << c.name;
        EXPECT_EQ(read_file(file()), pretty(defaults())) << c.name;
        if (c.message.empty()) {
            EXPECT_TRUE(warnings.empty()) << c.name;
        } else {
            ASSERT_EQ(warnings.size(), 1u) << c.name;
            EXPECT_EQ(warnings[0],
                      "[Config] Warning: Failed to parse " + manager->config_path() + ": " + c.message)
                << c.name;
        }
    }
}

TEST_F(ConfigManagerTest, WarningGoesToStandardError) {
    place_file("{");
    ::testing::internal::CaptureStderr();
    // Without a callback the warning goes to standard error with a line feed added. It is issued
    // during create, so capturing has to begin before this call.
    auto manager = ConfigManager::create(environment());
    const std::string output = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(output, "[Config] Warning: Failed to parse " + manager->config_path() +
                          ": EOF while parsing an object at line 1 column 1\n");
}

TEST_F(ConfigManagerTest, KeepsHandEditedTextsUntilAnUpdate) {
    // Puts a member unknown to the record in front of "general", which pushes the rest of the file
    // down by one line.
    place_file(sample_with_line(2, {"  \"extra\": [1, 2],", "  \"general\": {"}) );
    {
        std::string text = read_file(file());
        text.replace(text.find("\"png\""), 5, "\"JPEG\"");
        write_file(file(), text);
    }
    // Loading neither normalises nor rewrites: "JPEG" stays in the record and the unknown member
    // stays in the file.
    auto manager = open();
    EXPECT_EQ(manager->get().save.format, "JPEG");
    EXPECT_NE(read_file(file()).find("extra"), std::string::npos);

    // The patch touches only a flag, yet the save group is normalised as well, so "JPEG" becomes
    // "jpg". The file is written from the record, which has no place for "extra", so that member
    // is gone afterwards.
    const Result<AppConfig> updated = manager->update(json{{"general", {{"showTrayIcon", false}}}});
    ASSERT_TRUE(updated.ok()) << updated.error();
    EXPECT_EQ(updated->save.format, "jpg");
    AppConfig expected = testing::sample_defaults();
    expected.general.showTrayIcon = false;
    expected.save.format = "jpg";
    EXPECT_EQ(manager->get(), expected);
    EXPECT_EQ(read_file(file()), pretty(expected));
}

// A change to a record from get() counts only once it is handed to a writing call; until then
// neither the manager nor the file may show it.
TEST_F(ConfigManagerTest, HandedOutCopiesAreTheReadersOwn) {
    auto manager = open();
    AppConfig copy = manager->get();
    copy.general.closeToTray = false;
    copy.save.desktopFolder = "elsewhere";
    EXPECT_EQ(manager->get(), defaults());
    EXPECT_EQ(read_file(file()), pretty(defaults()));
}

// Only the format ignores case and knows an alias, "jpeg" for "jpg". Save mode and quality must
// match exactly. Unknown values fall back to "png", "ask" and "medium", blanks are not trimmed,
// and the desktop folder is stored as given.
TEST_F(ConfigManagerTest, UpdateNormalisesTheSaveGroup) {
    struct Case {
        const char* member;
        std::string given;
        std::string stored;
    };
    const Case cases[] = {
        {"format", "png", "png"},         {"format", "jpg", "jpg"},
        {"format", "jpeg", "jpg"},        {"format", "JPEG", "jpg"},
        {"format", "JpG", "jpg"},         {"format", "webp", "webp"},
        {"format", "WebP", "webp"},       {"format", "gif", "png"},
        {"format", "", "png"},            {"format", ".jpg", "png"},
        {"format", " jpg", "png"},        {"format", "jpg ", "png"},
        {"format", "\xE2\x84\xAA", "png"},  // KELVIN SIGN lower-cases to "k"
        {"saveMode", "desktop", "desktop"}, {"saveMode", "Desktop", "ask"},
        {"saveMode", "DESKTOP", "ask"},   {"saveMode", "ask", "ask"},
        {"saveMode", "", "ask"},          {"qualityLevel", "low", "low"},
        {"qualityLevel", "medium", "medium"}, {"qualityLevel", "high", "high"},
        {"qualityLevel", "High", "medium"}, {"qualityLevel", "best", "medium"},
        {"desktopFolder", "  D:\\x\\ ", "  D:\\x\\ "},
    };
    // One manager serves the rows in order, so each starts from the previous result. That
    // separates falling back from keeping the old value: "gif" follows "WebP" and must give "png",
    // not "webp".
    auto manager = open();
    for (const Case& c : cases) {
        const Result<AppConfig> updated = manager->update(json{{"save", {{c.member, c.given}}}});
        ASSERT_TRUE(updated.ok()) << updated.error();
        // Going through the JSON form lets the table pick the member by name.
        const json stored = app_config_to_value(*updated)["save"][c.member];
        EXPECT_EQ(stored, c.stored) << c.member << " " << c.given;
        EXPECT_EQ(manager->get(), *updated);
        EXPECT_EQ(read_file(file()), pretty(*updated));
    }
}

// The patch is merged first and the result is then read as a record, so a null for "general" fails
// as a wrong type. The messages carry no line or column, because the input is a value and not
// text.
TEST_F(ConfigManagerTest, UpdateRejectsWhatIsNoConfiguration) {
    struct Case {
        json patch;
        std::string message;
    };
    const Case cases[] = {
        {json{{"general", nullptr}}, "invalid type: null, expected struct GeneralConfig"},
        {json{{"general", {{"startWithWindows", "yes"}}}},
         "invalid type: string \"yes\", expected a boolean"},
        {json{{"hotkeys", {{"captureRegion", {{"key", 5}}}}}}, "invalid type: integer `5`, expected a string"},
        {json{{"save", json::array({"ask"})}}, "invalid length 1, expected struct SaveConfig with 4 elements"},
        {json(nullptr), "invalid type: null, expected struct AppConfig"},
        {json(3.25), "invalid type: floating point `3.25`, expected struct AppConfig"},
        {json("text"), "invalid type: string \"text\", expected struct AppConfig"},
        {json::array(), "invalid length 0, expected struct AppConfig with 3 elements"},
    };
    auto manager = open();
    // Moves the record away from the defaults first, so that a refused update which fell back to
    // them would be noticed.
    ASSERT_TRUE(manager->update(json{{"general", {{"closeToTray", false}}}}).ok());
    const AppConfig before = manager->get();
    const std::string file_before = read_file(file());
    for (const Case& c : cases) {
        const Result<AppConfig> updated = manager->update(c.patch);
        ASSERT_FALSE(updated.ok()) << c.patch.dump();
        EXPECT_EQ(updated.error(), c.message) << c.patch.dump();
        // A refused patch must leave memory and disk alone, including patches whose top level is
        // no object and would replace the whole record.
        EXPECT_EQ(manager->get(), before);
        EXPECT_EQ(read_file(file()), file_before);
    }
}

TEST_F(ConfigManagerTest, UpdateMergesDeeply) {
    auto manager = open();

    // Key names are not checked by update: any string is stored, even one that names no key.
    Result<AppConfig> updated = manager->update(json{{"hotkeys", {{"captureRegion", {{"key", "Not+A+Key"}}}}}});
    ASSERT_TRUE(updated.ok()) << updated.error();
    EXPECT_EQ(updated->hotkeys.captureRegion, (HotkeyItem{"Not+A+Key", true}));

    // Only `enabled` is given, so the key set by the first patch must survive two levels down. The
    // unknown member is accepted but does not reach the file.
    updated = manager->update(json{{"hotkeys", {{"captureRegion", {{"enabled", false}}}}}, {"unknown", 1}});
    ASSERT_TRUE(updated.ok()) << updated.error();
    EXPECT_EQ(updated->hotkeys.captureRegion, (HotkeyItem{"Not+A+Key", false}));
    EXPECT_EQ(read_file(file()).find("unknown"), std::string::npos);

    // A whole record in positional form replaces everything.
    const json positional = json::array({json::array({false, false, false, false, false, false}),
                                         json::array({json::array({"F1", true}), json::array({"F2", true}),
                                                      json::array({"F3", false})}),
                                         json::array({"desktop", "D:\\shots", "WEBP", "low"})});
    // An array is not merged but replaces the record, and is then read by position: six flags,
    // three hotkeys, four save texts. Normalising still applies, so "WEBP" is stored as "webp".
    updated = manager->update(positional);
    ASSERT_TRUE(updated.ok()) << updated.error();
    const AppConfig expected{GeneralConfig{false, false, false, false, false, false},
                             HotkeysConfig{{"F1", true}, {"F2", true}, {"F3", false}},
                             SaveConfig{"desktop", "D:\\shots", "webp", "low"}};
    EXPECT_EQ(*updated, expected);
    EXPECT_EQ(manager->get(), expected);
    EXPECT_EQ(read_file(file()), pretty(expected));
}

// Only an object meeting an object is merged member by member. Null is an ordinary value and does
// not delete the member, unlike in JSON Merge Patch, and arrays are not joined: [1, 2] patched
// with [3] is [3].
TEST(MergeJson, ObjectsMergeAndEverythingElseReplaces) {
    struct Case {
        json target, patch, merged;
    };
    const Case cases[] = {
        {json{{"a", 1}, {"b", {{"c", 2}, {"d", 3}}}}, json{{"b", {{"c", 9}}}},
         json{{"a", 1}, {"b", {{"c", 9}, {"d", 3}}}}},
        {json{{"a", 1}}, json{{"a", nullptr}}, json{{"a", nullptr}}},
        {json{{"a", {1, 2}}}, json{{"a", {3}}}, json{{"a", {3}}}},
        {json{{"a", 1}}, json{{"new", {{"x", 1}}}}, json{{"a", 1}, {"new", {{"x", 1}}}}},
        {json{{"a", 1}}, json::object(), json{{"a", 1}}},
        {json{{"a", 1}}, json::array({1}), json::array({1})},
        {json{{"a", 1}}, json(nullptr), json(nullptr)},
        {json{{"a", 1}}, json{{"a", {{"b", 1}}}}, json{{"a", {{"b", 1}}}}},
    };
    for (const Case& c : cases) {
        // merge_json works in place, and the table is const, so each row needs its own copy.
        json target = c.target;
        merge_json(target, c.patch);
        EXPECT_EQ(target, c.merged) << c.patch.dump();
    }
}

TEST_F(ConfigManagerTest, UpdateShortcutTakesOnlyTheThreeActions) {
    auto manager = open();
    const std::string file_before = read_file(file());
    // Names are compared exactly: another case, a trailing blank or a mere beginning of a name is
    // refused, and the message repeats the text as given.
    for (const char* action : {"captureregion", "CaptureRegion", "captureRegion ", "capture", ""}) {
        const Result<HotkeyItem> result = manager->update_shortcut(action, "F5", true);
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error(), std::string("Unknown action: ") + action);
    }
    // Checked before the valid call, because that one rewrites the file and would hide a write
    // made by a refused call.
    EXPECT_EQ(read_file(file()), file_before);
    EXPECT_EQ(manager->get(), defaults());

    // The result is the stored item of the one action; the other two hotkeys keep their defaults.
    const Result<HotkeyItem> result = manager->update_shortcut("captureWindow", "Ctrl+Shift+W", false);
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_EQ(*result, (HotkeyItem{"Ctrl+Shift+W", false}));
    AppConfig expected = defaults();
    expected.hotkeys.captureWindow = {"Ctrl+Shift+W", false};
    EXPECT_EQ(manager->get(), expected);
    EXPECT_EQ(read_file(file()), pretty(expected));
}

TEST_F(ConfigManagerTest, ResetsFollowTheEnvironmentOfTheMoment) {
    std::string text = default_file_text();
    // The quotes belong to the search text; with them it matches only the captureRegion key and
    // not the end of "Ctrl+PrintScreen".
    text.replace(text.find("\"PrintScreen\""), 13, "\"F9\"");
    text.replace(text.find("\"ask\""), 5, "\"Desktop\"");
    place_file(text);
    auto manager = open();

    // Replaces the hotkeys alone. Unlike update it does not normalise the save group, so "Desktop"
    // is kept instead of turning into "ask".
    const Result<HotkeysConfig> hotkeys = manager->reset_hotkeys();
    ASSERT_TRUE(hotkeys.ok()) << hotkeys.error();
    EXPECT_EQ(*hotkeys, default_hotkeys());
    AppConfig expected = testing::sample_defaults();
    expected.save.saveMode = "Desktop";  // written back as it was
    EXPECT_EQ(manager->get(), expected);
    EXPECT_EQ(read_file(file()), pretty(expected));

    const std::string home = utf8_of(temp.path() / "other home");
    // The home variables change while the manager is open, and reset must look them up again
    // rather than reuse the folder found at creation. APPDATA and XDG_CONFIG_HOME stay as they
    // are, so the file remains in the same place.
    env.variables["USERPROFILE"] = home;
    env.variables["HOME"] = home;
    const Result<AppConfig> reset = manager->reset();
    ASSERT_TRUE(reset.ok()) << reset.error();
    EXPECT_EQ(reset->save.desktopFolder, default_desktop_folder(environment()));
    EXPECT_NE(reset->save.desktopFolder.find("other home"), std::string::npos);
    EXPECT_EQ(manager->get(), *reset);
    EXPECT_EQ(read_file(file()), pretty(*reset));
}

// Every writing operation, each changing something so that a lost change shows.
const std::vector<std::pair<const char*, std::function<std::string(ConfigManager&)>>>& writers() {
    // The calls return results of different types, so each entry reduces its result to the error
    // text. The tests use the list where the write is expected to fail.
    static const std::vector<std::pair<const char*, std::function<std::string(ConfigManager&)>>> list = {
        {"save",
         [](ConfigManager& m) {
             AppConfig c = m.get();
             c.general.minimizeToTray = !c.general.minimizeToTray;
             return m.save(c).error();
         }},
        {"update", [](ConfigManager& m) { return m.update(json{{"save", {{"format", "webp"}}}}).error(); }},
        {"reset", [](ConfigManager& m) { return m.reset().error(); }},
        {"reset_hotkeys", [](ConfigManager& m) { return m.reset_hotkeys().error(); }},
        {"update_shortcut",
         [](ConfigManager& m) { return m.update_shortcut("captureRegion", "F2", false).error(); }},
    };
    return list;
}

TEST_F(ConfigManagerTest, AFolderInPlaceOfTheFileFailsEveryWrite) {
    // A directory named config.json can be neither read as a file nor replaced by one, and this
    // holds even for root, whom permission bits do not stop.
    fs::create_directories(file());
    auto manager = open();  // the default write fails without a word
    EXPECT_TRUE(warnings.empty());
    EXPECT_EQ(manager->get(), defaults());
    for (const auto& [name, write] : writers()) {
        // The caller gets the system's own error: 5, access denied, on Windows and 21, is a
        // directory, elsewhere.
        EXPECT_EQ(write(*manager), platform::os_error_text(on_windows() ? 5 : 21)) << name;
        EXPECT_EQ(manager->get(), defaults()) << name;
        EXPECT_TRUE(fs::is_directory(file())) << name;
    }
    // A single entry means that no failed write left its temporary file behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder()), fs::directory_iterator()), 1);
}

TEST_F(ConfigManagerTest, AReadOnlyFileFailsEveryWrite) {
    auto manager = open();
    // Both values differ from the defaults, so reset and reset_hotkeys would have a visible effect
    // if their change got through.
    const json patch = {{"general", {{"closeToTray", false}}},
                        {"hotkeys", {{"captureRegion", {{"key", "F8"}}}}}};
    const Result<AppConfig> updated = manager->update(patch);
    ASSERT_TRUE(updated.ok()) << updated.error();
    ASSERT_EQ(updated->hotkeys.captureRegion.key, "F8");
    const AppConfig before = manager->get();
    const std::string file_before = read_file(file());
    // Replaces the permission bits, which takes the write right from the owner too. On POSIX,
    // renaming a new file over this one needs rights on the folder only, so the refusal has to
    // come from the manager respecting the file's own mode.
    fs::permissions(file(), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    // Root passes permission checks, so the file is probed by opening it. Append mode matters: the
    // default mode would empty the file if the open succeeded.
    if (!on_windows() && std::ofstream(file(), std::ios::app).is_open())
        GTEST_SKIP() << "this user may write read-only files (root)";
    for (const auto& [name, write] : writers()) {
        EXPECT_EQ(write(*manager), platform::os_error_text(on_windows() ? 5 : 13)) << name;
        EXPECT_EQ(manager->get(), before) << name;
        EXPECT_EQ(read_file(file()), file_before) << name;
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(folder()), fs::directory_iterator()), 1);
}

TEST_F(ConfigManagerTest, ALinkedFileStaysLinked) {
    if (on_windows()) GTEST_SKIP() << "symbolic links need a privilege on Windows";
    const fs::path real = temp.path() / "dotfiles" / "pictorn.json";
    fs::create_directories(real.parent_path());
    write_file(real, default_file_text());
    fs::create_directories(folder());
    // Renaming a temporary file onto this path would replace the link by an ordinary file and
    // leave the real one stale, so a save has to reach the link's target.
    fs::create_symlink(real, file());
    auto manager = open();
    ASSERT_TRUE(manager->update_shortcut("captureRegion", "F7", true).ok());
    EXPECT_TRUE(fs::is_symlink(file()));
    EXPECT_EQ(read_file(real), pretty(manager->get()));
}

// An update reads the record, changes it and writes it back. If two of these steps interleaved,
// the later write would restore an old value of another thread's member. Each thread therefore
// owns one member, and its last value must survive.
TEST_F(ConfigManagerTest, OverlappingUpdatesKeepEveryChange) {
    auto manager = open();
    const char* flags[] = {"startWithWindows", "minimizeToTray", "closeToTray",
                           "showTrayIcon",     "showNotification", "playShutterSound"};
    std::vector<std::thread> threads;
    for (const char* flag : flags) {
        // `flag` is captured by value because the loop variable changes with each round. The
        // manager may be captured by reference, since the threads are joined before it goes out of
        // scope.
        threads.emplace_back([&manager, flag] {
            for (int round = 0; round < 5; ++round)
                EXPECT_TRUE(manager->update(json{{"general", {{flag, round % 2 == 0}}}}).ok());
            // The rounds end on true and the default is true as well, so the closing false is the
            // value that a lost change would fail to show.
            EXPECT_TRUE(manager->update(json{{"general", {{flag, false}}}}).ok());
        });
    }
    threads.emplace_back([&manager] {
        for (int round = 0; round < 5; ++round)
            EXPECT_TRUE(manager->update_shortcut("captureFullscreen", "F" + std::to_string(round), true).ok());
    });
    for (auto& thread : threads) thread.join();

    AppConfig expected = defaults();
    expected.general = GeneralConfig{false, false, false, false, false, false};
    // The rounds count from 0 to 4, so the last key written is "F4"; `enabled` stays at its
    // default of true.
    expected.hotkeys.captureFullscreen.key = "F4";
    EXPECT_EQ(manager->get(), expected);
    EXPECT_EQ(read_file(file()), pretty(expected));
}

}  // namespace
}  // namespace pictorn
