/*
 * Checks how the folder and path of config.json, and the default desktop folder, follow from
 * environment variables. Rows of a table fill a FakeEnvironment, and its lookup goes to the
 * function under test. The Windows and POSIX rules are chosen by argument, not by the build, so
 * both are exercised on either system. Only the last test reads the real process environment.
 */
#include <gtest/gtest.h>

#include "config/app_config.h"
#include "config/config_location.h"
#include "config_test_support.h"

namespace pictorn {
namespace {

using testing::FakeEnvironment;
using Variables = std::map<std::string, std::string>;

// A name left out of `variables` is unset, while a name mapped to "" is set but empty; the rules
// treat the two differently. `name` only labels failures.
struct LocationCase {
    const char* name;
    Variables variables;
    std::string folder;
    std::string file;
};

// APPDATA wins whenever it is set, even when empty: "" joined with the application folder gives
// the relative path "pictorn-app". Only an unset APPDATA leads on to USERPROFILE plus ".pictorn",
// and without that to ".".
TEST(ConfigLocation, WindowsRule) {
    const LocationCase cases[] = {
        {"APPDATA", {{"APPDATA", "C:\\Users\\n\\AppData\\Roaming"}, {"USERPROFILE", "C:\\Users\\n"}},
         "C:\\Users\\n\\AppData\\Roaming\\pictorn-app",
         "C:\\Users\\n\\AppData\\Roaming\\pictorn-app\\config.json"},
        {"profile only", {{"USERPROFILE", "C:\\Users\\n"}}, "C:\\Users\\n\\.pictorn\\pictorn-app",
         "C:\\Users\\n\\.pictorn\\pictorn-app\\config.json"},
        {"neither", {}, ".\\.pictorn\\pictorn-app", ".\\.pictorn\\pictorn-app\\config.json"},
        {"APPDATA empty", {{"APPDATA", ""}, {"USERPROFILE", "C:\\Users\\n"}}, "pictorn-app",
         "pictorn-app\\config.json"},
        {"profile empty", {{"USERPROFILE", ""}}, ".pictorn\\pictorn-app",
         ".pictorn\\pictorn-app\\config.json"},
        {"bare drive", {{"APPDATA", "D:"}}, "D:pictorn-app", "D:pictorn-app\\config.json"},
        {"drive root", {{"APPDATA", "D:\\"}}, "D:\\pictorn-app", "D:\\pictorn-app\\config.json"},
        {"forward slash", {{"APPDATA", "D:/data/"}}, "D:/data/pictorn-app",
         "D:/data/pictorn-app\\config.json"},
    };
    for (const LocationCase& c : cases) {
        FakeEnvironment env{c.variables};
        const ConfigLocation location = windows_config_location(env.lookup());
        EXPECT_EQ(location.folder, c.folder) << c.name;
        EXPECT_EQ(location.file, c.file) << c.name;
        // The same row also goes through the dispatching function, to show that the rules value
        // selects the Windows branch. Comparing `file` is enough, since it contains the folder.
        const ConfigLocation selected =
            config_location(ConfigEnvironment{env.lookup(), platform::PathRules::windows});
        EXPECT_EQ(selected.file, c.file) << c.name;
    }
}

// Unlike APPDATA, XDG_CONFIG_HOME counts only when it is an absolute path: both "" and "cfg" fall
// through to HOME plus ".config". A trailing slash is not doubled, so "/x/" gives
// "/x/pictorn-app".
TEST(ConfigLocation, PosixRule) {
    const LocationCase cases[] = {
        {"XDG_CONFIG_HOME", {{"XDG_CONFIG_HOME", "/x/cfg"}, {"HOME", "/home/u"}}, "/x/cfg/pictorn-app",
         "/x/cfg/pictorn-app/config.json"},
        {"XDG with slash", {{"XDG_CONFIG_HOME", "/x/"}}, "/x/pictorn-app", "/x/pictorn-app/config.json"},
        {"home only", {{"HOME", "/home/u"}}, "/home/u/.config/pictorn-app",
         "/home/u/.config/pictorn-app/config.json"},
        {"XDG empty", {{"XDG_CONFIG_HOME", ""}, {"HOME", "/home/u"}}, "/home/u/.config/pictorn-app",
         "/home/u/.config/pictorn-app/config.json"},
        {"XDG relative", {{"XDG_CONFIG_HOME", "cfg"}, {"HOME", "/home/u"}},
         "/home/u/.config/pictorn-app", "/home/u/.config/pictorn-app/config.json"},
        {"neither", {}, "./.config/pictorn-app", "./.config/pictorn-app/config.json"},
        {"home root", {{"HOME", "/"}}, "/.config/pictorn-app", "/.config/pictorn-app/config.json"},
    };
    for (const LocationCase& c : cases) {
        FakeEnvironment env{c.variables};
        const ConfigLocation location = posix_config_location(env.lookup());
        EXPECT_EQ(location.folder, c.folder) << c.name;
        EXPECT_EQ(location.file, c.file) << c.name;
        const ConfigLocation selected =
            config_location(ConfigEnvironment{env.lookup(), platform::PathRules::posix});
        EXPECT_EQ(selected.file, c.file) << c.name;
    }
}

// No path join happens here, so a trailing separator stays and doubles: "/home/u/" gives
// "/home/u//Desktop/pictorn". Each rule reads its own variable; HOME under the Windows rule is
// ignored and the result starts with ".".
TEST(ConfigLocation, DefaultDesktopFolderIsPlainConcatenation) {
    struct Case {
        platform::PathRules rules;
        Variables variables;
        std::string folder;
    };
    using platform::PathRules;
    const Case cases[] = {
        {PathRules::windows, {{"USERPROFILE", "X:\\Users\\name"}}, "X:\\Users\\name\\Desktop\\pictorn"},
        {PathRules::windows, {}, ".\\Desktop\\pictorn"},
        {PathRules::windows, {{"USERPROFILE", ""}}, "\\Desktop\\pictorn"},
        {PathRules::windows, {{"USERPROFILE", "X:\\Users\\name\\"}}, "X:\\Users\\name\\\\Desktop\\pictorn"},
        {PathRules::windows, {{"HOME", "/home/u"}}, ".\\Desktop\\pictorn"},
        {PathRules::posix, {{"HOME", "/home/u"}}, "/home/u/Desktop/pictorn"},
        {PathRules::posix, {}, "./Desktop/pictorn"},
        {PathRules::posix, {{"HOME", "/home/u/"}}, "/home/u//Desktop/pictorn"},
        {PathRules::posix, {{"USERPROFILE", "C:\\u"}}, "./Desktop/pictorn"},
    };
    for (const Case& c : cases) {
        FakeEnvironment env{c.variables};
        const ConfigEnvironment environment{env.lookup(), c.rules};
        EXPECT_EQ(default_desktop_folder(environment), c.folder);
        // The defaults must carry the folder text unchanged into the save group.
        EXPECT_EQ(default_app_config(default_desktop_folder(environment)).save.desktopFolder, c.folder);
    }
}

// A backslash is inserted unless the left part is empty, ends in either slash, or is one letter
// and a colon. "C:" plus "b" stays "C:b", which is relative to that drive's current folder, while
// "1:" and "CC:" are no drives and get the separator.
TEST(ConfigLocation, WindowsJoin) {
    struct Case {
        std::string left, right, joined;
    };
    const Case cases[] = {
        {"a", "b", "a\\b"},     {"a\\", "b", "a\\b"}, {"a/", "b", "a/b"},
        {"", "b", "b"},         {"C:", "b", "C:b"},   {"z:", "b", "z:b"},
        {"1:", "b", "1:\\b"},   {"CC:", "b", "CC:\\b"}, {"\\\\server\\share", "b", "\\\\server\\share\\b"},
    };
    for (const Case& c : cases) EXPECT_EQ(windows_join_path(c.left, c.right), c.joined) << c.left;
}

// The machine's variables are unknown, so no fixed path can be expected; both sides are derived
// from the same process environment instead.
TEST(ConfigLocation, ProcessEnvironmentFollowsThePlatform) {
    const ConfigEnvironment environment = ConfigEnvironment::of_process();
    EXPECT_EQ(environment.rules, platform::native_path_rules());
    EXPECT_EQ(default_save_config().desktopFolder, default_desktop_folder(environment));
}

}  // namespace
}  // namespace pictorn
