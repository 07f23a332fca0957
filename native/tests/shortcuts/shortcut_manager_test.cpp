#include <gtest/gtest.h>

#include <mutex>
#include <thread>

#include "shortcut_test_support.h"
#include "shortcuts/hook_bindings.h"
#include "shortcuts/hotkey_consumer.h"
#include "shortcuts/shortcut_manager.h"

namespace pictorn {
namespace {

std::optional<HookBindings> current_bindings() {
    std::shared_lock reading(HOOK_BINDINGS.lock);
    return HOOK_BINDINGS.bindings;
}

HotkeysConfig hotkeys(HotkeyItem region, HotkeyItem fullscreen, HotkeyItem window) {
    return {std::move(region), std::move(fullscreen), std::move(window)};
}

TEST(ShortcutManager, ApplyBindingsParsesEachKeyAndCopiesEveryFlag) {
    testing::FakeHookBackend fake;
    auto created = ShortcutManager::create(fake.backend());
    created.manager->apply_bindings(hotkeys({"ctrl + shift + a", false}, {"Ctrl + Num Lock", true}, {"", true}));

    auto bindings = current_bindings();
    ASSERT_TRUE(bindings);
    ASSERT_TRUE(bindings->region_binding);
    EXPECT_EQ(bindings->region_binding->display, "Ctrl+Shift+A");  // parsed although disabled
    EXPECT_FALSE(bindings->fullscreen_binding);                     // does not parse
    EXPECT_FALSE(bindings->window_binding);
    EXPECT_FALSE(bindings->region_enabled);
    EXPECT_TRUE(bindings->fullscreen_enabled);
    EXPECT_TRUE(bindings->window_enabled);
    EXPECT_TRUE(bindings->ctrl_win_s);
    EXPECT_EQ(fake.starts, 0);  // applying registers and starts nothing
    EXPECT_TRUE(fake.posts.empty());

    // The bindings' sender feeds the manager's channel.
    EXPECT_TRUE(bindings->sender.send(HOTKEY_ID_WINDOW));
    EXPECT_EQ(created.receiver->receive(), HOTKEY_ID_WINDOW);
}

TEST(ShortcutManager, StartsTheHookThreadOnceAndLaterOnlyAsksItToRegisterAgain) {
    testing::FakeHookBackend fake;
    auto created = ShortcutManager::create(fake.backend());
    ShortcutManager& manager = *created.manager;
    EXPECT_FALSE(manager.running());
    EXPECT_EQ(manager.thread_id(), 0u);

    ASSERT_TRUE(manager.start(default_hotkeys()));
    EXPECT_EQ(fake.starts, 1);
    EXPECT_TRUE(manager.running());
    EXPECT_TRUE(fake.running->load());
    EXPECT_EQ(current_bindings()->fullscreen_binding->display, "Ctrl+PrintScreen");

    // Before the thread stored its id there is nobody to post to.
    ASSERT_TRUE(manager.start(hotkeys({"F1", true}, {"F2", true}, {"F3", true})));
    EXPECT_EQ(fake.starts, 1);
    EXPECT_TRUE(fake.posts.empty());
    EXPECT_EQ(current_bindings()->region_binding->display, "F1");

    EXPECT_FALSE(manager.retry_refused_registrations());
    EXPECT_TRUE(fake.retries.empty());

    fake.thread_id->store(77);
    ASSERT_TRUE(manager.start(default_hotkeys()));
    manager.post_reregister();
    EXPECT_EQ(fake.starts, 1);
    EXPECT_EQ(fake.posts, (std::vector<std::uint32_t>{77, 77}));
    EXPECT_TRUE(manager.retry_refused_registrations());
    EXPECT_EQ(fake.retries, std::vector<std::uint32_t>{77});
}

TEST(CaptureModeFor, IdsMapToModesWhileTheirActionIsEnabled) {
    const HotkeysConfig all_on = default_hotkeys();
    HotkeysConfig all_off = all_on;
    all_off.captureRegion.enabled = all_off.captureFullscreen.enabled = all_off.captureWindow.enabled = false;
    struct Case {
        std::uint32_t id;
        std::optional<std::string> on, off;
    };
    const Case cases[] = {
        {HOTKEY_ID_REGION, "region", std::nullopt},         {HOTKEY_ID_FULLSCREEN, "fullscreen", std::nullopt},
        {HOTKEY_ID_WINDOW, "window", std::nullopt},         {HOTKEY_ID_CTRL_WIN_S, "region", std::nullopt},
        {HOTKEY_ID_PROBE, std::nullopt, std::nullopt},      {1000, std::nullopt, std::nullopt},
        {1005, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(capture_mode_for(c.id, all_on), c.on);
        EXPECT_EQ(capture_mode_for(c.id, all_off), c.off);
    }
}

TEST(HotkeyActionConsumer, ChecksAFreshConfigurationForEveryIdAndEndsWithTheSenders) {
    testing::TempConfig config;
    HotkeyChannel channel = make_hotkey_channel();
    std::vector<std::pair<std::string, std::string>> captures;  // mode, region key of the copy

    // The ids queue before the consumer runs; the configuration changes between them.
    channel.sender.send(HOTKEY_ID_REGION);
    channel.sender.send(HOTKEY_ID_CTRL_WIN_S);
    channel.sender.send(9999);
    channel.sender.send(HOTKEY_ID_WINDOW);
    channel.sender.send(HOTKEY_ID_FULLSCREEN);
    channel.sender = HotkeySender();  // the last sender goes: the consumer ends after the queue

    int seen = 0;
    hotkey_action_consumer(*channel.receiver, config.manager, [&](const AppConfig& copy, const std::string& mode) {
        captures.emplace_back(mode, copy.hotkeys.captureRegion.key);
        if (++seen == 1) {
            // Disabled after the first capture: the queued 1004 finds region off.
            ASSERT_TRUE(config.manager->update_shortcut("captureRegion", "F7", false));
        }
    });
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"region", "PrintScreen"}, {"window", "F7"}, {"fullscreen", "F7"}};
    EXPECT_EQ(captures, expected);
}

}  // namespace
}  // namespace pictorn
