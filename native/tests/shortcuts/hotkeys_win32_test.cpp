// The Win32 hook thread: keys sent with SendInput reach the low-level hook,
// WM_HOTKEY reaches the same debounce, re-registration follows a posted thread
// message, and the trial registration tells other owners from this program.
#include <gtest/gtest.h>

#include <thread>

#include "hook_thread_fixture.h"
#include "lib/shortcut_commands.h"

#include <windows.h>

namespace pictorn {
namespace {

using testing::hotkeys;
using testing::registration;

class Win32Hotkeys : public testing::HookThreadTest {
protected:
    void wake(std::uint32_t thread) override { PostThreadMessageW(thread, WM_NULL, 0, 0); }

    // Presses the keys in order, then lets go of them in reverse.
    static void press(std::vector<WORD> keys) {
        std::vector<INPUT> inputs;
        for (WORD vk : keys) {
            INPUT input{};
            input.type = INPUT_KEYBOARD;
            input.ki.wVk = vk;
            inputs.push_back(input);
        }
        for (auto it = keys.rbegin(); it != keys.rend(); ++it) {
            INPUT input{};
            input.type = INPUT_KEYBOARD;
            input.ki.wVk = *it;
            input.ki.dwFlags = KEYEVENTF_KEYUP;
            inputs.push_back(input);
        }
        ASSERT_EQ(SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT)), inputs.size());
    }

    // Whether this (other) thread can register the combination.
    static bool registrable_here(const char* text) {
        auto parsed = parse_shortcut(text);
        if (!RegisterHotKey(nullptr, 4242, parsed->modifiers | MOD_NOREPEAT, parsed->vk)) return false;
        UnregisterHotKey(nullptr, 4242);
        return true;
    }
};

TEST_F(Win32Hotkeys, TheHookTakesTheBoundCombinations) {
    ASSERT_TRUE(manager->start(hotkeys({"Ctrl+Shift+F8", true}, {"F9", true}, {"Alt+Z", true})));
    expect_registered({registration(1001, "Ctrl+Shift+F8"), registration(1002, "F9"), registration(1003, "Alt+Z"),
                       registration(1004, "Ctrl+Win+S")});
    EXPECT_FALSE(registrable_here("Ctrl+Shift+F8"));

    press({VK_CONTROL, VK_SHIFT, VK_F8});
    EXPECT_EQ(next_id(), HOTKEY_ID_REGION);
    press({VK_CONTROL, VK_SHIFT, VK_MENU, VK_F8});  // an extra modifier: passes on
    press({VK_F9});
    EXPECT_EQ(next_id(), HOTKEY_ID_FULLSCREEN);
    press({VK_RMENU, 'Z'});  // right Alt counts as Alt
    EXPECT_EQ(next_id(), HOTKEY_ID_WINDOW);
    press({VK_RCONTROL, VK_LWIN, 'S'});
    EXPECT_EQ(next_id(), HOTKEY_ID_CTRL_WIN_S);
}

TEST_F(Win32Hotkeys, HotKeyMessagesGoThroughTheSameDebounce) {
    ASSERT_TRUE(manager->start(default_hotkeys()));
    expect_registered({registration(1001, "PrintScreen"), registration(1002, "Ctrl+PrintScreen"),
                       registration(1003, "Alt+PrintScreen"), registration(1004, "Ctrl+Win+S")});
    ASSERT_TRUE(PostThreadMessageW(manager->thread_id(), WM_HOTKEY, HOTKEY_ID_WINDOW, 0));
    EXPECT_EQ(next_id(), HOTKEY_ID_WINDOW);
}

TEST_F(Win32Hotkeys, APostedReRegisterMessageBringsTheRegistrationsInLine) {
    ASSERT_TRUE(manager->start(hotkeys({"Ctrl+Shift+F8", true}, {"F9", false}, {"Alt+Z", true})));
    expect_registered({registration(1001, "Ctrl+Shift+F8"), registration(1003, "Alt+Z"),
                       registration(1004, "Ctrl+Win+S")});

    manager->apply_bindings(hotkeys({"Ctrl+Shift+F10", false}, {"F9", true}, {"Alt+Z", true}));
    manager->post_reregister();
    expect_registered({registration(1002, "F9"), registration(1003, "Alt+Z")});
    EXPECT_TRUE(registrable_here("Ctrl+Shift+F8"));
    EXPECT_TRUE(registrable_here("Ctrl+Win+S"));
    EXPECT_FALSE(registrable_here("F9"));

    manager->apply_bindings(hotkeys({"Ctrl+Shift+F10", true}, {"F9", true}, {"Alt+Z", true}));
    manager->post_reregister();
    expect_registered({registration(1001, "Ctrl+Shift+F10"), registration(1002, "F9"), registration(1003, "Alt+Z"),
                       registration(1004, "Ctrl+Win+S")});
    press({VK_CONTROL, VK_SHIFT, VK_F10});
    EXPECT_EQ(next_id(), HOTKEY_ID_REGION);
}

TEST_F(Win32Hotkeys, TheTrialRegistrationTellsOtherOwnersFromThisProgram) {
    const ParsedShortcut taken = *parse_shortcut("Ctrl+Alt+F7");
    // Another owner: a thread of its own holds the combination.
    std::thread owner;
    HANDLE registered = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    owner = std::thread([&] {
        RegisterHotKey(nullptr, 4343, taken.modifiers | MOD_NOREPEAT, taken.vk);
        SetEvent(registered);
        WaitForSingleObject(release, INFINITE);
        UnregisterHotKey(nullptr, 4343);
    });
    WaitForSingleObject(registered, INFINITE);
    EXPECT_EQ(probe_shortcut(taken), "\"Ctrl+Alt+F7\" is already in use by Windows or another application.");
    SetEvent(release);
    owner.join();
    CloseHandle(registered);
    CloseHandle(release);
    EXPECT_EQ(probe_shortcut(taken), std::nullopt);
    EXPECT_TRUE(registrable_here("Ctrl+Alt+F7"));  // the trial let go again

    // Print Screen is never tried, even when another owner holds it.
    ASSERT_TRUE(RegisterHotKey(nullptr, 4444, hotkey_modifier::shift | MOD_NOREPEAT, VK_SNAPSHOT));
    EXPECT_EQ(probe_shortcut(*parse_shortcut("Shift+PrintScreen")), std::nullopt);
    UnregisterHotKey(nullptr, 4444);

    // What the hook thread holds counts as usable, the built-in Ctrl+Win+S included.
    ASSERT_TRUE(manager->start(hotkeys({"Ctrl+Shift+F8", true}, {"F9", true}, {"Alt+Z", false})));
    expect_registered({registration(1001, "Ctrl+Shift+F8"), registration(1002, "F9"),
                       registration(1004, "Ctrl+Win+S")});
    EXPECT_EQ(probe_shortcut(*parse_shortcut("ctrl+shift+f8")), std::nullopt);
    EXPECT_EQ(probe_shortcut(*parse_shortcut("Ctrl+Win+S")), std::nullopt);
    EXPECT_FALSE(registrable_here("Ctrl+Shift+F8"));
}

}  // namespace
}  // namespace pictorn
