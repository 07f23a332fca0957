/*
 * Exercises the shortcut logic that can run without a hook thread or a real keyboard. Key presses
 * are matched against HookBindings to give a hot key id, the id passes a shared 400 ms debounce,
 * and accepted ids travel through a HotkeyChannel to its receiver. The debounce tests feed in
 * their own clock, so they hit the limits to the millisecond without sleeping. The matching and
 * registration tests build bindings by hand and compare the results with literal tables.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "shortcut_test_support.h"
#include "shortcuts/hook_bindings.h"
#include "shortcuts/hotkey_channel.h"

namespace pictorn {
namespace {

using testing::at_ms;

// Bounds each wait for the producer thread, so a lost id fails the expectation after 5 s instead
// of hanging the run.
std::chrono::steady_clock::time_point soon() { return std::chrono::steady_clock::now() + std::chrono::seconds(5); }

// Dereferences without a check, so the text has to be one that parse_shortcut accepts.
ParsedShortcut parsed(const char* text) { return *parse_shortcut(text); }

struct DebounceFixture : ::testing::Test {
    HotkeyChannel channel = make_hotkey_channel();
    HookBindings bindings;
    void SetUp() override {
        // This value outlives a test. If 10'800 were left over, a later press at 5'000 would look
        // like a clock set back and be refused.
        LAST_TRIGGER_MS = 0;
        bindings.sender = channel.sender;
    }
    // Every id queued so far (the sender side stays open).
    std::vector<std::uint32_t> sent() {
        // A deadline of now takes out what is already queued without waiting for more, and the
        // first empty result ends the loop.
        std::vector<std::uint32_t> ids;
        while (auto id = channel.receiver->receive_until(std::chrono::steady_clock::now())) ids.push_back(*id);
        return ids;
    }
};

TEST(WallClockMs, WholeSecondsAndTruncatedMilliseconds) {
    using namespace std::chrono;
    // The 999'999'999 ns count as 999 ms: the rest is cut off, not rounded up into the next
    // second.
    EXPECT_EQ(wall_clock_ms(system_clock::time_point(seconds(1'700'000'000) + nanoseconds(999'999'999))),
              1'700'000'000'999u);
    EXPECT_EQ(wall_clock_ms(system_clock::time_point()), 0u);
    // A time before the epoch gives 0 instead of wrapping round to a huge unsigned number.
    EXPECT_EQ(wall_clock_ms(system_clock::time_point(-seconds(5))), 0u);
}

TEST_F(DebounceFixture, FourHundredMillisecondsApartPassAnyIdAndBothRoads) {
    struct Step {
        std::int64_t at;
        std::uint32_t id;
        bool sends;
    };
    // Refused presses do not move the mark: 10'500, 10'100 and 10'799 are all measured against
    // 10'400, so 10'800 passes with exactly 400 ms gone.
    const Step steps[] = {
        {10'000, HOTKEY_ID_REGION, true},
        {10'399, HOTKEY_ID_FULLSCREEN, false},  // within 400 ms of the last accepted, whatever its id
        {10'400, HOTKEY_ID_FULLSCREEN, true},   // exactly 400 passes
        {10'500, HOTKEY_ID_REGION, false},
        {10'100, HOTKEY_ID_WINDOW, false},       // clock set back: no time passed
        {10'799, HOTKEY_ID_WINDOW, false},
        {10'800, HOTKEY_ID_CTRL_WIN_S, true},
    };
    std::vector<std::uint32_t> expected;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.at);
        EXPECT_EQ(send_hotkey_debounced(bindings, step.id, [&] { return at_ms(step.at); }), step.sends);
        if (step.sends) expected.push_back(step.id);
    }
    EXPECT_EQ(LAST_TRIGGER_MS, 10'800u);
    EXPECT_EQ(sent(), expected);
}

TEST_F(DebounceFixture, AFailedSendStillCountsAsAccepted) {
    // With the receiver gone the send itself fails, so true here means that the debounce let the
    // press through, not that the id arrived.
    channel.receiver.reset();
    EXPECT_TRUE(send_hotkey_debounced(bindings, HOTKEY_ID_REGION, [] { return at_ms(5'000); }));
    EXPECT_EQ(LAST_TRIGGER_MS, 5'000u);
}

TEST(MatchKeyDown, BindingsInOrderExactModifiersAndTheBuiltInCtrlWinS) {
    HookBindings defaults;
    defaults.region_binding = parsed("PrintScreen");
    defaults.fullscreen_binding = parsed("Ctrl+PrintScreen");
    defaults.window_binding = parsed("Alt+PrintScreen");
    defaults.region_enabled = defaults.fullscreen_enabled = defaults.window_enabled = true;
    defaults.ctrl_win_s = true;

    HookBindings unparsable_region = defaults;
    unparsable_region.region_binding.reset();
    HookBindings region_disabled = defaults;
    region_disabled.region_enabled = false;
    HookBindings same_twice = defaults;
    same_twice.window_binding = parsed("PrintScreen");

    struct Case {
        const char* name;
        // Held by reference, so the HookBindings above have to outlive the table.
        const HookBindings& bindings;
        // After the key code come the flags for Ctrl, Alt, Shift and Win, in that order; the ones
        // left out are false.
        KeyDown key;
        std::optional<std::uint32_t> id;
    };
    const Case cases[] = {
        {"print screen", defaults, {0x2C}, HOTKEY_ID_REGION},
        {"ctrl print screen", defaults, {0x2C, true}, HOTKEY_ID_FULLSCREEN},
        {"alt print screen", defaults, {0x2C, false, true}, HOTKEY_ID_WINDOW},
        {"extra shift passes on", defaults, {0x2C, true, false, true}, std::nullopt},
        {"other key passes on", defaults, {0x41}, std::nullopt},
        {"ctrl win s", defaults, {0x53, true, false, false, true}, HOTKEY_ID_CTRL_WIN_S},
        {"ctrl win shift s passes", defaults, {0x53, true, false, true, true}, std::nullopt},
        {"ctrl alt win s passes", defaults, {0x53, true, true, false, true}, std::nullopt},
        {"ctrl win s without a region key", unparsable_region, {0x53, true, false, false, true},
         HOTKEY_ID_CTRL_WIN_S},
        {"unparsable region key matches nothing", unparsable_region, {0x2C}, std::nullopt},
        {"ctrl win s follows the region flag", region_disabled, {0x53, true, false, false, true}, std::nullopt},
        {"disabled region key", region_disabled, {0x2C}, std::nullopt},
        {"the first binding wins", same_twice, {0x2C}, HOTKEY_ID_REGION},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(match_key_down(c.bindings, c.key), c.id);
    }
}

TEST(WantedRegistrations, EnabledParsedBindingsThenCtrlWinSWithTheRegion) {
    HookBindings bindings;
    bindings.region_binding = parsed("Ctrl+Shift+A");
    bindings.window_binding = parsed("F9");
    bindings.region_enabled = true;
    bindings.fullscreen_enabled = true;  // no binding: skipped
    bindings.window_enabled = true;
    bindings.ctrl_win_s = true;
    const std::vector<HotkeyRegistration> expected = {
        {HOTKEY_ID_REGION, {hotkey_modifier::control | hotkey_modifier::shift, 0x41}, "Ctrl+Shift+A"},
        {HOTKEY_ID_WINDOW, {0, 0x78}, "F9"},
        {HOTKEY_ID_CTRL_WIN_S, {hotkey_modifier::control | hotkey_modifier::win, 0x53}, "Ctrl+Win+S"},
    };
    EXPECT_EQ(wanted_registrations(bindings), expected);

    // ctrl_win_s stays true, yet its registration goes too, because it also depends on the region
    // flag.
    bindings.region_enabled = false;
    const std::vector<HotkeyRegistration> without_region = {{HOTKEY_ID_WINDOW, {0, 0x78}, "F9"}};
    EXPECT_EQ(wanted_registrations(bindings), without_region);
}

TEST(HotkeyChannel, KeepsOrderAndEndsWhenTheLastSenderIsGone) {
    HotkeyChannel channel = make_hotkey_channel();
    // Copied before the original moves into the thread, so the channel stays open after the
    // producer has ended and its sender is destroyed.
    std::optional<HotkeySender> clone(channel.sender);
    std::thread producer([sender = std::move(channel.sender)] {
        for (std::uint32_t id = 1; id <= 100; ++id) sender.send(id);
    });
    for (std::uint32_t id = 1; id <= 100; ++id) EXPECT_EQ(channel.receiver->receive_until(soon()), id);
    producer.join();
    clone->send(7);
    clone.reset();
    EXPECT_EQ(channel.receiver->receive(), 7u);  // queued ids outlive their senders
    // No deadline is needed: with the queue empty and the last sender gone, receive returns
    // instead of blocking.
    EXPECT_EQ(channel.receiver->receive(), std::nullopt);
}

TEST(HotkeyChannel, SendFailsOnceTheReceiverIsGone) {
    HotkeyChannel channel = make_hotkey_channel();
    EXPECT_TRUE(channel.sender.send(1));
    channel.receiver.reset();
    EXPECT_FALSE(channel.sender.send(2));
}

}  // namespace
}  // namespace pictorn
