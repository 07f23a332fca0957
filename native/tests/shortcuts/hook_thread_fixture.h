#pragma once
// The fixture of the hook-thread tests of both backends: a ShortcutManager whose
// hook thread is the platform's real one, run on a joinable thread with a
// stepping clock, and waits on what the thread registers and sends.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <thread>
#include <vector>

#include "platform/hotkeys.h"
#include "shortcut_test_support.h"
#include "shortcuts/hook_bindings.h"
#include "shortcuts/shortcut_manager.h"

namespace pictorn::testing {

using Clock = std::chrono::steady_clock;
inline Clock::time_point deadline() { return Clock::now() + std::chrono::seconds(10); }

inline HotkeysConfig hotkeys(HotkeyItem region, HotkeyItem fullscreen, HotkeyItem window) {
    return {std::move(region), std::move(fullscreen), std::move(window)};
}

inline HotkeyRegistration registration(std::uint32_t id, const char* text) {
    auto parsed = parse_shortcut(text);
    return {id, key_combination(*parsed), parsed->display};
}

class HookThreadTest : public ::testing::Test {
protected:
    std::shared_ptr<ShortcutManager> manager;
    std::shared_ptr<HotkeyReceiver> receiver;
    std::thread hook_thread;
    RunningFlag running;
    HookThreadId thread_id;
    SteppingClock clock;  // every press lies 1 s after the last: the debounce lets each through

    void SetUp() override {
        LAST_TRIGGER_MS = 0;  // each test's clock starts afresh; the thread starts after this
        auto created = ShortcutManager::create(
            {[this](RunningFlag r, HookThreadId id) {
                 running = r;
                 thread_id = id;
                 hook_thread =
                     std::thread(platform::hotkey_listener_thread, r, id, hook_thread_calls(clock.clock()));
             },
             platform::post_reregister_hotkeys, platform::retry_refused_hotkeys});
        manager = created.manager;
        receiver = created.receiver;
    }

    // Makes the hook thread look at its running flag again.
    virtual void wake(std::uint32_t thread) = 0;

    void TearDown() override {
        if (!hook_thread.joinable()) return;
        running->store(false);
        // The thread may not have stored its id yet.
        while (thread_id->load() == 0 && Clock::now() < deadline()) std::this_thread::yield();
        wake(thread_id->load());
        hook_thread.join();
    }

    // Waits until the hook thread holds exactly these hot keys.
    void expect_registered(const std::vector<HotkeyRegistration>& expected) {
        const auto until = deadline();
        while (platform::registered_hotkeys() != expected && Clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_EQ(platform::registered_hotkeys(), expected);
    }

    std::optional<std::uint32_t> next_id() { return receiver->receive_until(deadline()); }
};

}  // namespace pictorn::testing
