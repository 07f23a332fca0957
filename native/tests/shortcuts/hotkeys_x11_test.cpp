// The X11 hook thread against a real X server: grabs, key presses sent through
// XTest, re-registration on a wake-up, and the trial grab.
#include <gtest/gtest.h>

#include <initializer_list>

#include "fakes/fake_host.h"
#include "hook_thread_fixture.h"
#include "lib/commands.h"
#include "lib/shortcut_commands.h"
#include "lib/shortcut_startup.h"

// Last: Xlib's macros (None, Bool, ...) would clash with the test framework.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include "platform/linux/capture_x11_display.h"
#include "platform/linux/hotkeys_x11.h"
#include "platform/linux/x11_keys.h"

namespace pictorn {
namespace {

using testing::hotkeys;
using testing::registration;

class X11Hotkeys : public testing::HookThreadTest {
protected:
    // The test's own connection. It plays two parts: the keyboard, through XTest, and the rival
    // client that holds or tries grabs.
    Display* display = nullptr;

    void SetUp() override {
        // Opened before the hook thread starts. If it fails, the assertion leaves SetUp early, the
        // test body is skipped and TearDown still runs, with no thread to join and a null display.
        display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr) << "needs an X server";
        HookThreadTest::SetUp();
    }

    // The re-register wake-up doubles as the stop signal: the base TearDown clears the running
    // flag first, so the woken thread finds it false.
    void wake(std::uint32_t thread) override { platform::post_reregister_hotkeys(thread); }

    void TearDown() override {
        HookThreadTest::TearDown();
        if (display) XCloseDisplay(display);
    }

    void key(KeySym symbol, bool down) {
        // XTest wants a keycode, so the symbol goes through the server's keyboard map. The last
        // argument is a delay; CurrentTime is 0, which means none.
        XTestFakeKeyEvent(display, XKeysymToKeycode(display, symbol), down, CurrentTime);
    }

    // Presses the modifiers and the key, then lets go of all in reverse.
    void press(std::vector<KeySym> keys) {
        for (KeySym symbol : keys) key(symbol, true);
        for (auto it = keys.rbegin(); it != keys.rend(); ++it) key(*it, false);
        // Xlib buffers requests; this sends them and waits until the server has handled them.
        // False keeps any queued events.
        XSync(display, False);
    }

    // This test's connection stands for another client that holds the key with
    // each modifier mask, or lets go of it.
    void hold(KeySym symbol, std::initializer_list<unsigned> masks) {
        for (unsigned mask : masks)
            XGrabKey(display, XKeysymToKeycode(display, symbol), mask, DefaultRootWindow(display), False,
                     GrabModeAsync, GrabModeAsync);
        XSync(display, False);
    }

    void let_go(KeySym symbol, std::initializer_list<unsigned> masks) {
        for (unsigned mask : masks)
            XUngrabKey(display, XKeysymToKeycode(display, symbol), mask, DefaultRootWindow(display));
        XSync(display, False);
    }

    // Whether another client (this test's connection) can grab the combination.
    bool grabbable_by_others(KeySym symbol, unsigned mask) {
        const KeyCode keycode = XKeysymToKeycode(display, symbol);
        bool failed = false;
        {
            // XGrabKey reports a combination held by another client as an X error, not through its
            // return value. The trap has to stand before the request, or Xlib's default handler
            // would end the process.
            platform::x11::ErrorTrap trap(display);
            XGrabKey(display, keycode, mask, DefaultRootWindow(display), False, GrabModeAsync, GrabModeAsync);
            failed = trap.failed();
            // A trial that worked must not stay behind, or it would block the hook thread's later
            // grabs. After a failed one this has no effect.
            XUngrabKey(display, keycode, mask, DefaultRootWindow(display));
        }
        return !failed;
    }
};

TEST_F(X11Hotkeys, PressesOfTheBoundCombinationsSendTheirIds) {
    ASSERT_TRUE(manager->start(hotkeys({"Ctrl+Shift+F8", true}, {"F9", true}, {"Alt+Z", true})));
    // The grabs are made on the hook thread, so a key pressed before this wait is over could go
    // unseen.
    expect_registered({registration(1001, "Ctrl+Shift+F8"), registration(1002, "F9"), registration(1003, "Alt+Z"),
                       registration(1004, "Ctrl+Win+S")});
    EXPECT_FALSE(grabbable_by_others(XK_F8, ControlMask | ShiftMask));

    press({XK_Control_L, XK_Shift_L, XK_F8});
    EXPECT_EQ(next_id(), HOTKEY_ID_REGION);
    // Nothing is read here. Had this press sent an id, the next read would return the region id
    // instead of the F9 one and fail.
    press({XK_Control_L, XK_Shift_L, XK_Alt_L, XK_F8});  // an extra modifier: not ours
    press({XK_F9});
    EXPECT_EQ(next_id(), HOTKEY_ID_FULLSCREEN);
    press({XK_Alt_L, XK_z});
    EXPECT_EQ(next_id(), HOTKEY_ID_WINDOW);
    press({XK_Control_L, XK_Super_L, XK_s});
    EXPECT_EQ(next_id(), HOTKEY_ID_CTRL_WIN_S);

    // Caps Lock on still matches.
    press({XK_Caps_Lock});
    // X counts Caps Lock as a modifier and a key grab matches the exact modifier state, so a grab
    // for plain F9 alone would miss this press.
    press({XK_F9});
    // The lock state lives in the server, so it is switched off again before it can affect later
    // presses.
    press({XK_Caps_Lock});
    EXPECT_EQ(next_id(), HOTKEY_ID_FULLSCREEN);
}

TEST_F(X11Hotkeys, TheKeyboardIsFreeForTheOverlayWhileTheHotKeyIsStillHeld) {
    ASSERT_TRUE(manager->start(hotkeys({"Ctrl+Shift+F8", true}, {"F9", true}, {"Alt+Z", true})));
    expect_registered({registration(1001, "Ctrl+Shift+F8"), registration(1002, "F9"), registration(1003, "Alt+Z"),
                       registration(1004, "Ctrl+Win+S")});
    // Only the press is sent. A key grab that fires holds the whole keyboard for its client, by
    // default until the key is let go.
    key(XK_F9, true);
    XSync(display, False);
    EXPECT_EQ(next_id(), HOTKEY_ID_FULLSCREEN);
    // Another client gets AlreadyGrabbed while that grab is active, so the hook thread has to give
    // the keyboard back before it sends the id.
    EXPECT_EQ(XGrabKeyboard(display, DefaultRootWindow(display), False, GrabModeAsync, GrabModeAsync, CurrentTime),
              GrabSuccess);
    XUngrabKeyboard(display, CurrentTime);
    // Without the release the server would go on treating F9 as held down.
    key(XK_F9, false);
    XSync(display, False);
}

// While the overlay holds the keyboard no grab fires; its window hands each
// press over, and only the bound combinations are taken, as the grabs would.
TEST_F(X11Hotkeys, AWindowsKeyPressIsTakenExactlyWhenAGrabWouldFire) {
    ASSERT_TRUE(manager->start(hotkeys({"Ctrl+Shift+F8", true}, {"F9", true}, {"Alt+Z", true})));
    expect_registered({registration(1001, "Ctrl+Shift+F8"), registration(1002, "F9"), registration(1003, "Alt+Z"),
                       registration(1004, "Ctrl+Win+S")});
    const unsigned num_lock = platform::x11::num_lock_mask(display);
    ASSERT_NE(num_lock, 0u) << "this test needs a server with Num Lock";
    struct Case {
        KeySym key;
        unsigned state;
        std::optional<std::uint32_t> id;
    };
    const Case cases[] = {
        {XK_F8, ControlMask | ShiftMask, HOTKEY_ID_REGION},
        {XK_F8, ControlMask | ShiftMask | LockMask, HOTKEY_ID_REGION},
        {XK_F8, ControlMask | ShiftMask | num_lock | LockMask, HOTKEY_ID_REGION},
        {XK_F8, ControlMask | ShiftMask | Mod1Mask, std::nullopt},  // an extra modifier
        {XK_F8, ControlMask | ShiftMask | Mod5Mask, std::nullopt},  // one no combination holds
        {XK_F8, ControlMask, std::nullopt},
        {XK_F9, 0, HOTKEY_ID_FULLSCREEN},
        {XK_F9, num_lock, HOTKEY_ID_FULLSCREEN},
        {XK_z, Mod1Mask, HOTKEY_ID_WINDOW},
        {XK_s, ControlMask | Mod4Mask, HOTKEY_ID_CTRL_WIN_S},
        {XK_s, ControlMask | Mod4Mask | ShiftMask, std::nullopt},
        {XK_s, ControlMask, std::nullopt},
        {XK_c, ControlMask | ShiftMask, std::nullopt},
        {XK_Escape, 0, std::nullopt},
    };
    for (const Case& c : cases) {
        const unsigned keycode = XKeysymToKeycode(display, c.key);
        EXPECT_EQ(platform::take_bound_key_press(display, keycode, c.state), c.id.has_value())
            << XKeysymToString(c.key) << " state " << c.state;
        if (c.id) {
            EXPECT_EQ(next_id(), c.id) << XKeysymToString(c.key) << " state " << c.state;
        }
    }
    EXPECT_EQ(receiver->receive_until(testing::Clock::now() + std::chrono::milliseconds(200)), std::nullopt);

    // Region off: its key and the built-in Ctrl+Win+S reach the window again.
    manager->apply_bindings(hotkeys({"Ctrl+Shift+F8", false}, {"F9", true}, {"Alt+Z", true}));
    EXPECT_FALSE(platform::take_bound_key_press(display, XKeysymToKeycode(display, XK_s), ControlMask | Mod4Mask));
    EXPECT_FALSE(
        platform::take_bound_key_press(display, XKeysymToKeycode(display, XK_F8), ControlMask | ShiftMask));
}

// Two presses closer than the debounce: the window's press goes through the
// hook thread's one debounce like a grab's.
class X11HotkeysQuickClock : public X11Hotkeys {
protected:
    void SetUp() override {
        clock.step = 100;
        X11Hotkeys::SetUp();
    }
};

TEST_F(X11HotkeysQuickClock, AWindowsKeyPressIsDebouncedWithTheGrabs) {
    ASSERT_TRUE(manager->start(hotkeys({"Ctrl+Shift+F8", true}, {"F9", true}, {"Alt+Z", true})));
    expect_registered({registration(1001, "Ctrl+Shift+F8"), registration(1002, "F9"), registration(1003, "Alt+Z"),
                       registration(1004, "Ctrl+Win+S")});
    // The clock starts 1.7e12 ms past the epoch, far from the last trigger (0).
    press({XK_F9});
    EXPECT_EQ(next_id(), HOTKEY_ID_FULLSCREEN);
    EXPECT_TRUE(platform::take_bound_key_press(display, XKeysymToKeycode(display, XK_F9), 0));  // 100 ms later
    EXPECT_EQ(receiver->receive_until(testing::Clock::now() + std::chrono::milliseconds(300)), std::nullopt);
}

TEST_F(X11Hotkeys, AppliedBindingsAreGrabbedAfterTheWakeUp) {
    ASSERT_TRUE(manager->start(hotkeys({"Ctrl+Shift+F8", true}, {"F9", false}, {"Alt+Z", true})));
    expect_registered({registration(1001, "Ctrl+Shift+F8"), registration(1003, "Alt+Z"),
                       registration(1004, "Ctrl+Win+S")});

    // New bindings take effect in two steps: apply_bindings hands them over, then post_reregister
    // wakes the hook thread to change its grabs. That happens on the other thread, hence the wait
    // afterwards.
    manager->apply_bindings(hotkeys({"Ctrl+Shift+F10", false}, {"F9", true}, {"Alt+Z", true}));
    manager->post_reregister();
    // Region off: neither its key nor Ctrl+Win+S stays grabbed.
    expect_registered({registration(1002, "F9"), registration(1003, "Alt+Z")});
    // Asks the server itself, so a grab that was dropped from the list but never released would
    // show up here.
    EXPECT_TRUE(grabbable_by_others(XK_F8, ControlMask | ShiftMask));
    EXPECT_TRUE(grabbable_by_others(XK_s, ControlMask | Mod4Mask));

    manager->apply_bindings(hotkeys({"Ctrl+Shift+F10", true}, {"F9", true}, {"Alt+Z", true}));
    manager->post_reregister();
    expect_registered({registration(1001, "Ctrl+Shift+F10"), registration(1002, "F9"), registration(1003, "Alt+Z"),
                       registration(1004, "Ctrl+Win+S")});
    press({XK_Control_L, XK_Shift_L, XK_F10});
    EXPECT_EQ(next_id(), HOTKEY_ID_REGION);
}

TEST_F(X11Hotkeys, TheTrialGrabTellsOtherClientsFromThisProgram) {
    const ParsedShortcut taken = *parse_shortcut("Ctrl+Alt+F7");
    hold(XK_F7, {ControlMask | Mod1Mask});
    EXPECT_EQ(probe_shortcut(taken), "\"Ctrl+Alt+F7\" is already in use by Windows or another application.");
    let_go(XK_F7, {ControlMask | Mod1Mask});
    EXPECT_EQ(probe_shortcut(taken), std::nullopt);
    EXPECT_TRUE(grabbable_by_others(XK_F7, ControlMask | Mod1Mask));  // the trial let go again

    // Every Print Screen combination passes, also one another client holds, as
    // window managers hold Print and Alt+Print out of the box; no trial is made,
    // so the other client's grab stays as it was.
    hold(XK_Print, {0, ShiftMask, Mod1Mask});
    for (const char* text : {"PrintScreen", "Shift+PrintScreen", "Alt+PrintScreen", "Ctrl+Shift+PrintScreen"})
        EXPECT_EQ(probe_shortcut(*parse_shortcut(text)), std::nullopt) << text;
    let_go(XK_Print, {0, ShiftMask, Mod1Mask});

    // What the hook thread holds counts as usable, the built-in Ctrl+Win+S included.
    ASSERT_TRUE(manager->start(hotkeys({"Ctrl+Shift+F8", true}, {"F9", true}, {"Alt+Z", false})));
    expect_registered({registration(1001, "Ctrl+Shift+F8"), registration(1002, "F9"),
                       registration(1004, "Ctrl+Win+S")});
    EXPECT_EQ(probe_shortcut(*parse_shortcut("ctrl+shift+f8")), std::nullopt);
    EXPECT_EQ(probe_shortcut(*parse_shortcut("Ctrl+Win+S")), std::nullopt);
    EXPECT_FALSE(grabbable_by_others(XK_F8, ControlMask | ShiftMask));
}

// A window manager's stock keys: openbox binds Print and Alt+Print. Held before
// the hook thread starts, they stay the other client's; the status tells so.
TEST_F(X11Hotkeys, PrintScreenHeldByAnotherClientIsReportedInUseAndTheRestStillFires) {
    hold(XK_Print, {0, Mod1Mask});

    const HotkeysConfig defaults = default_hotkeys();
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(manager->start(defaults));
    expect_registered({registration(1002, "Ctrl+PrintScreen"), registration(1004, "Ctrl+Win+S")});
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "[Shortcuts] Warning: Failed to grab \"PrintScreen\": it is already in use by another application\n"
              "[Shortcuts] Warning: Failed to grab \"Alt+PrintScreen\": it is already in use by another application\n");

    // What get_hotkey_status replies: the grabs as held, though the trial would
    // pass every Print Screen combination.
    EXPECT_EQ(hotkey_status_report_to_json(hotkey_status_report(defaults, held_shortcut_status)),
              R"({"statusMap":{)"
              R"("captureRegion":{"key":"PrintScreen","enabled":true,"registered":false,)"
              R"("error":"\"PrintScreen\" is already in use by Windows or another application."},)"
              R"("captureFullscreen":{"key":"Ctrl+PrintScreen","enabled":true,"registered":true,"error":null},)"
              R"("captureWindow":{"key":"Alt+PrintScreen","enabled":true,"registered":false,)"
              R"("error":"\"Alt+PrintScreen\" is already in use by Windows or another application."}},)"
              R"("internalConflicts":[]})");

    press({XK_Control_L, XK_Super_L, XK_s});
    EXPECT_EQ(next_id(), HOTKEY_ID_CTRL_WIN_S);
    press({XK_Control_L, XK_Print});
    EXPECT_EQ(next_id(), HOTKEY_ID_FULLSCREEN);

    let_go(XK_Print, {0, Mod1Mask});
}

// Another client holds Print when pictorn starts, as openbox does, and lets go
// later: the next status request grabs it, and Print then fires. Warned once.
TEST_F(X11Hotkeys, AKeyLetGoByAnotherClientIsGrabbedWhenTheStatusIsAsked) {
    hold(XK_Print, {0, Mod1Mask});

    testing::TempConfig config;
    auto guarded = std::make_shared<GuardedShortcutManager>();
    guarded->manager = manager;
    fakes::FakeApp app;
    const CommandContext context{app, config.manager, guarded};
    auto status = [&] { return get_hotkey_status_command(context)->text; };
    const std::string region_in_use =
        R"("captureRegion":{"key":"PrintScreen","enabled":true,"registered":false,)"
        R"("error":"\"PrintScreen\" is already in use by Windows or another application."})";
    const std::string region_held =
        R"("captureRegion":{"key":"PrintScreen","enabled":true,"registered":true,"error":null})";
    const std::string window_in_use =
        R"("captureWindow":{"key":"Alt+PrintScreen","enabled":true,"registered":false,)"
        R"("error":"\"Alt+PrintScreen\" is already in use by Windows or another application."})";

    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(manager->start(config.manager->get().hotkeys));
    expect_registered({registration(1002, "Ctrl+PrintScreen"), registration(1004, "Ctrl+Win+S")});
    for (int asked = 0; asked < 3; ++asked) {  // tried again each time, still held by the other client
        const std::string reply = status();
        EXPECT_NE(reply.find(region_in_use), std::string::npos) << reply;
        EXPECT_NE(reply.find(window_in_use), std::string::npos) << reply;
    }

    let_go(XK_Print, {0});
    const std::string reply = status();
    EXPECT_NE(reply.find(region_held), std::string::npos) << reply;
    EXPECT_NE(reply.find(window_in_use), std::string::npos) << reply;
    // Held by the time the status answers, not some time after.
    EXPECT_EQ(platform::registered_hotkeys(),
              (std::vector<HotkeyRegistration>{registration(1001, "PrintScreen"),
                                               registration(1002, "Ctrl+PrintScreen"),
                                               registration(1004, "Ctrl+Win+S")}));
    press({XK_Print});
    EXPECT_EQ(next_id(), HOTKEY_ID_REGION);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "[Shortcuts] Warning: Failed to grab \"PrintScreen\": it is already in use by another application\n"
              "[Shortcuts] Warning: Failed to grab \"Alt+PrintScreen\": it is already in use by another "
              "application\n");

    // Taken again once it was held: a new failure, told again.
    manager->apply_bindings(hotkeys({"PrintScreen", false}, {"Ctrl+PrintScreen", true}, {"Alt+PrintScreen", true}));
    (void)status();
    hold(XK_Print, {0});
    ::testing::internal::CaptureStderr();
    manager->apply_bindings(hotkeys({"PrintScreen", true}, {"Ctrl+PrintScreen", true}, {"Alt+PrintScreen", true}));
    (void)status();
    (void)status();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "[Shortcuts] Warning: Failed to grab \"PrintScreen\": it is already in use by another application\n");

    let_go(XK_Print, {0, Mod1Mask});
}

// Unasked too: a later launch of pictorn holds the keys for a moment while it
// starts, just when the running one's settings page asks for the status.
TEST_F(X11Hotkeys, AKeyLetGoByAnotherClientIsAlsoTakenUnasked) {
    hold(XK_F11, {ControlMask | ShiftMask});
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(manager->start(hotkeys({"Ctrl+Shift+F11", true}, {"F9", true}, {"Alt+Z", false})));
    expect_registered({registration(1002, "F9"), registration(1004, "Ctrl+Win+S")});
    let_go(XK_F11, {ControlMask | ShiftMask});
    expect_registered({registration(1001, "Ctrl+Shift+F11"), registration(1002, "F9"),
                       registration(1004, "Ctrl+Win+S")});
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "[Shortcuts] Warning: Failed to grab \"Ctrl+Shift+F11\": it is already in use by another "
              "application\n");
    press({XK_Control_L, XK_Shift_L, XK_F11});
    EXPECT_EQ(next_id(), HOTKEY_ID_REGION);
}

TEST_F(X11Hotkeys, AKeyTheKeyboardMapLacksIsNotUsableAndKeepsThePreviousBinding) {
    // Keycode 0 is Xlib's answer for a symbol that no key carries; the whole test rests on it.
    ASSERT_EQ(XKeysymToKeycode(display, XK_F13), 0) << "this test needs a keyboard map without F13";
    const std::string no_key =
        "Could not register \"Ctrl+F13\" with the X server (the keyboard map has no key for it).";
    testing::TempConfig config;
    GuardedShortcutManager guarded;
    guarded.manager = manager;
    ASSERT_TRUE(manager->start(config.manager->get().hotkeys));
    const std::vector<HotkeyRegistration> defaults = {
        registration(1001, "PrintScreen"), registration(1002, "Ctrl+PrintScreen"),
        registration(1003, "Alt+PrintScreen"), registration(1004, "Ctrl+Win+S")};
    expect_registered(defaults);

    // The text parses, so it is the probe that turns it down. The error then names the key in its
    // display form, Ctrl+F13.
    const ShortcutUpdateResult refused =
        update_shortcut(*config.manager, guarded, "captureWindow", "ctrl+f13", true, probe_shortcut);
    EXPECT_FALSE(refused.success);
    EXPECT_EQ(refused.key, std::nullopt);
    EXPECT_EQ(refused.previousKey, "Alt+PrintScreen");
    EXPECT_EQ(refused.error, no_key);
    // A refused update leaves the stored config as it was, in step with the grabs checked next.
    EXPECT_EQ(config.manager->get().hotkeys.captureWindow.key, "Alt+PrintScreen");
    expect_registered(defaults);
    // The list already matched before the update, so the wait above can pass at once; a real press
    // shows that the old key still works.
    press({XK_Alt_L, XK_Print});
    EXPECT_EQ(next_id(), HOTKEY_ID_WINDOW);

    // Written into config.json by hand: reported, and named when the grab is skipped.
    const HotkeysConfig by_hand{{"PrintScreen", true}, {"Ctrl+PrintScreen", true}, {"Ctrl+F13", true}};
    const HotkeyStatusReport report = hotkey_status_report(by_hand, probe_shortcut);
    EXPECT_FALSE(report.captureWindow.registered);
    EXPECT_EQ(report.captureWindow.error, no_key);
    ::testing::internal::CaptureStderr();
    // This path does not go through update_shortcut, so the unusable key gets as far as the hook
    // thread, which has to skip it and keep the rest.
    manager->apply_bindings(by_hand);
    manager->post_reregister();
    // The old list still held 1003, so this wait cannot succeed until the hook thread has worked
    // through the new bindings.
    expect_registered({registration(1001, "PrintScreen"), registration(1002, "Ctrl+PrintScreen"),
                       registration(1004, "Ctrl+Win+S")});
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "[Shortcuts] Warning: Failed to grab \"Ctrl+F13\": the keyboard map has no key for it\n");
}

}  // namespace
}  // namespace pictorn
