#include <gtest/gtest.h>

#include <shared_mutex>

#include "config/config_json.h"
#include "fakes/fake_host.h"
#include "lib/commands.h"
#include "lib/shortcut_commands.h"
#include "lib/shortcut_startup.h"
#include "shortcut_commands_fixture.h"
#include "shortcut_test_support.h"
#include "shortcuts/hook_bindings.h"

namespace pictorn {
namespace {

using testing::FakeProbe;
using testing::ShortcutCommands;

HotkeysConfig hotkeys(HotkeyItem region, HotkeyItem fullscreen, HotkeyItem window) {
    return {std::move(region), std::move(fullscreen), std::move(window)};
}

HotkeyStatus ok(std::string key) { return {std::move(key), true, true, std::nullopt}; }

TEST(HotkeyStatusReport, StatusesAndConflicts) {
    struct Case {
        const char* name;
        HotkeysConfig hotkeys;
        HotkeyStatus region, fullscreen, window;
        std::vector<HotkeyConflict> conflicts;
    };
    const Case cases[] = {
        {"defaults", default_hotkeys(), ok("PrintScreen"), ok("Ctrl+PrintScreen"), ok("Alt+PrintScreen"), {}},
        {"enabled with an empty key",
         hotkeys({"", true}, {"", true}, {"F9", true}),
         {"", true, false, std::nullopt},
         {"", true, false, std::nullopt},
         ok("F9"),
         {}},
        {"disabled keeps its text even when it does not parse",
         hotkeys({"Ctrl+Num Lock", false}, {"ctrl + f2", false}, {"F3", true}),
         {"Ctrl+Num Lock", false, false, std::nullopt},
         {"ctrl + f2", false, false, std::nullopt},
         ok("F3"),
         {}},
        {"enabled and unparsable",
         hotkeys({"Num Lock", true}, {"F2", true}, {"F3", true}),
         {"Num Lock", true, false, "Unrecognized key: \"Num Lock\""},
         ok("F2"),
         ok("F3"),
         {}},
        {"two on one combination",
         hotkeys({"Ctrl+F9", true}, {"F2", true}, {"  ctrl + f9  ", true}),
         ok("Ctrl+F9"),
         ok("F2"),
         ok("Ctrl+F9"),
         {{"  ctrl + f9  ", {"captureRegion", "captureWindow"}}}},
        {"three on one combination",
         hotkeys({"Ctrl+F9", true}, {"control+F9", true}, {"ctrl+f9", true}),
         ok("Ctrl+F9"),
         ok("Ctrl+F9"),
         ok("Ctrl+F9"),
         {{"control+F9", {"captureRegion", "captureFullscreen"}}, {"ctrl+f9", {"captureRegion", "captureWindow"}}}},
        {"a disabled duplicate is no conflict",
         hotkeys({"Ctrl+F9", false}, {"F2", true}, {"ctrl+f9", true}),
         {"Ctrl+F9", false, false, std::nullopt},
         ok("F2"),
         ok("Ctrl+F9"),
         {}},
        {"refused by the system",
         hotkeys({"ctrl+alt+f7", true}, {"F2", true}, {"F3", true}),
         {"Ctrl+Alt+F7", true, false, "\"Ctrl+Alt+F7\" is already in use by Windows or another application."},
         ok("F2"),
         ok("F3"),
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeProbe probe;
        probe.refused["Ctrl+Alt+F7"] = "\"Ctrl+Alt+F7\" is already in use by Windows or another application.";
        HotkeyStatusReport report = hotkey_status_report(c.hotkeys, probe.probe());
        EXPECT_EQ(report.captureRegion, c.region);
        EXPECT_EQ(report.captureFullscreen, c.fullscreen);
        EXPECT_EQ(report.captureWindow, c.window);
        EXPECT_EQ(report.internalConflicts, c.conflicts);
    }
}

TEST(HotkeyStatusReport, OnlyEnabledParsedKeysAreTried) {
    FakeProbe probe;
    (void)hotkey_status_report(hotkeys({"F1", false}, {"Bad Key", true}, {"shift+f3", true}), probe.probe());
    EXPECT_EQ(probe.tried, std::vector<std::string>{"Shift+F3"});
}

TEST(ShortcutJson, CompactWithNullsAndEscapes) {
    HotkeyStatusReport report;
    report.captureRegion = {"Ctrl+\"", true, false, "Unrecognized key: \"\"\""};
    report.captureFullscreen = ok("F2");
    report.captureWindow = {"F2", true, true, std::nullopt};
    report.internalConflicts = {{"f2", {"captureFullscreen", "captureWindow"}}};
    EXPECT_EQ(hotkey_status_report_to_json(report),
              R"({"statusMap":{"captureRegion":{"key":"Ctrl+\"","enabled":true,"registered":false,)"
              R"("error":"Unrecognized key: \"\"\""},"captureFullscreen":{"key":"F2","enabled":true,)"
              R"("registered":true,"error":null},"captureWindow":{"key":"F2","enabled":true,"registered":true,)"
              R"("error":null}},"internalConflicts":[{"key":"f2","actions":["captureFullscreen","captureWindow"]}]})");
    EXPECT_EQ(hotkey_status_report_to_json(HotkeyStatusReport{}).substr(0, 13), R"({"statusMap":)");
    EXPECT_NE(hotkey_status_report_to_json(HotkeyStatusReport{}).find(R"("internalConflicts":[]})"),
              std::string::npos);

    EXPECT_EQ(shortcut_update_result_to_json({true, "Ctrl+A", std::nullopt, std::nullopt}),
              R"({"success":true,"key":"Ctrl+A","previousKey":null,"error":null})");
    EXPECT_EQ(shortcut_update_result_to_json({false, std::nullopt, "F1\n", "bad"}),
              R"({"success":false,"key":null,"previousKey":"F1\n","error":"bad"})");
}

TEST_F(ShortcutCommands, UpdateStoresTheDisplayFormAndAppliesIt) {
    EXPECT_EQ(update("captureFullscreen", "shift + ctrl + a", true),
              (ShortcutUpdateResult{true, "Ctrl+Shift+A", std::nullopt, std::nullopt}));
    EXPECT_EQ(config.manager->get().hotkeys.captureFullscreen, (HotkeyItem{"Ctrl+Shift+A", true}));
    EXPECT_EQ(bound_display(&HookBindings::fullscreen_binding), "Ctrl+Shift+A");
    EXPECT_EQ(fake.posts, std::vector<std::uint32_t>{77});
    EXPECT_EQ(probe.tried, std::vector<std::string>{"Ctrl+Shift+A"});
}

TEST_F(ShortcutCommands, DisablingKeepsTheStoredKeyAndIgnoresTheKeySent) {
    EXPECT_EQ(update("captureWindow", "not a + key", false),
              (ShortcutUpdateResult{true, "Alt+PrintScreen", std::nullopt, std::nullopt}));
    EXPECT_EQ(config.manager->get().hotkeys.captureWindow, (HotkeyItem{"Alt+PrintScreen", false}));
    std::shared_lock reading(HOOK_BINDINGS.lock);
    EXPECT_FALSE(HOOK_BINDINGS.bindings->window_enabled);
    EXPECT_EQ(fake.posts, std::vector<std::uint32_t>{77});
    EXPECT_TRUE(probe.tried.empty());
}

TEST_F(ShortcutCommands, FailuresStoreAndApplyNothing) {
    probe.refused["Ctrl+Alt+F7"] = "\"Ctrl+Alt+F7\" is already in use by Windows or another application.";
    struct Case {
        const char* action;
        const char* key;
        ShortcutUpdateResult expected;
    };
    const Case cases[] = {
        {"capturefullscreen", "F1", {false, std::nullopt, std::nullopt, "Unknown action: capturefullscreen"}},
        {"captureWindow", "ctrl+printscreen",
         {false, std::nullopt, "Alt+PrintScreen",
          "Shortcut \"Ctrl+PrintScreen\" is already assigned to Capture Full Screen."}},
        {"captureFullscreen", "PrtSc",
         {false, std::nullopt, "Ctrl+PrintScreen", "Shortcut \"PrintScreen\" is already assigned to Capture Region."}},
        {"captureRegion", "alt + snapshot",
         {false, std::nullopt, "PrintScreen", "Shortcut \"Alt+PrintScreen\" is already assigned to Capture Active Window."}},
        {"captureRegion", "Page Up", {false, std::nullopt, "PrintScreen", "Unrecognized key: \"Page Up\""}},
        {"captureRegion", "ctrl+alt+f7",
         {false, std::nullopt, "PrintScreen", "\"Ctrl+Alt+F7\" is already in use by Windows or another application."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(update(c.action, c.key, true), c.expected);
    }
    EXPECT_EQ(config.manager->get().hotkeys, default_hotkeys());
    EXPECT_TRUE(fake.posts.empty());
    EXPECT_EQ(probe.tried, std::vector<std::string>{"Ctrl+Alt+F7"});  // duplicates fail before the trial
}

TEST_F(ShortcutCommands, OnlyEnabledOtherActionsCountAsDuplicates) {
    ASSERT_TRUE(update("captureFullscreen", "", false).success);
    EXPECT_EQ(update("captureWindow", "Ctrl+PrintScreen", true).key, "Ctrl+PrintScreen");
    // The action's own combination is no duplicate.
    EXPECT_EQ(update("captureRegion", "print screen", true).key, "PrintScreen");
}

TEST_F(ShortcutCommands, AFailedSaveIsReportedAndLeavesTheBindings) {
    config.break_file();
    auto enabled = update("captureRegion", "F8", true);
    EXPECT_FALSE(enabled.success);
    EXPECT_EQ(enabled.previousKey, "PrintScreen");
    EXPECT_TRUE(enabled.error && !enabled.error->empty());
    auto disabled = update("captureRegion", "F8", false);
    EXPECT_FALSE(disabled.success);
    EXPECT_EQ(disabled.previousKey, "PrintScreen");

    auto reset = reset_hotkeys(*config.manager, *shortcuts);
    EXPECT_FALSE(reset);
    EXPECT_TRUE(fake.posts.empty());
    EXPECT_EQ(bound_display(&HookBindings::region_binding), "PrintScreen");
}

TEST_F(ShortcutCommands, ResetRestoresAndAppliesTheDefaults) {
    ASSERT_TRUE(update("captureRegion", "F8", true).success);
    ASSERT_TRUE(update("captureWindow", "", false).success);
    fake.posts.clear();
    auto reset = reset_hotkeys(*config.manager, *shortcuts);
    ASSERT_TRUE(reset);
    EXPECT_EQ(*reset, default_hotkeys());
    EXPECT_EQ(config.manager->get().hotkeys, default_hotkeys());
    EXPECT_EQ(bound_display(&HookBindings::region_binding), "PrintScreen");
    EXPECT_EQ(fake.posts, std::vector<std::uint32_t>{77});
}

// The settings page asks at load and after every change: each time the hook
// thread first tries again what it could not register, so a key another
// program has let go meanwhile is taken and reported as held.
TEST_F(ShortcutCommands, TheStatusHasTheHookThreadRetryBeforeItAnswers) {
    fakes::FakeApp app;
    const CommandContext context{app, config.manager, shortcuts};
    ASSERT_TRUE(get_hotkey_status_command(context));
    ASSERT_TRUE(get_hotkey_status_command(context));
    EXPECT_EQ(fake.retries, (std::vector<std::uint32_t>{77, 77}));
    EXPECT_TRUE(fake.posts.empty());
}

}  // namespace
}  // namespace pictorn
