#include "shortcuts/hook_bindings.h"

#include <shared_mutex>
#include <utility>
#include <vector>

namespace pictorn {

HookBindingsCell& HOOK_BINDINGS = *new HookBindingsCell();
std::uint64_t LAST_TRIGGER_MS = 0;

std::chrono::system_clock::time_point system_wall_clock() { return std::chrono::system_clock::now(); }

std::uint64_t wall_clock_ms(std::chrono::system_clock::time_point now) {
    using namespace std::chrono;
    const auto since_epoch = now.time_since_epoch();
    if (since_epoch < system_clock::duration::zero()) return 0;
    const auto whole_seconds = duration_cast<seconds>(since_epoch);
    const auto nanos = duration_cast<nanoseconds>(since_epoch - whole_seconds);
    return static_cast<std::uint64_t>(whole_seconds.count()) * 1000 +
           static_cast<std::uint64_t>(nanos.count()) / 1'000'000;
}

bool send_hotkey_debounced(const HookBindings& bindings, std::uint32_t id, const WallClock& clock) {
    const std::uint64_t now = wall_clock_ms(clock());
    const std::uint64_t elapsed = now >= LAST_TRIGGER_MS ? now - LAST_TRIGGER_MS : 0;
    if (elapsed < HOTKEY_DEBOUNCE_MS) return false;
    LAST_TRIGGER_MS = now;
    (void)bindings.sender.send(id);
    return true;
}

bool send_hotkey_debounced(const HookBindings& bindings, std::uint32_t id) {
    return send_hotkey_debounced(bindings, id, system_wall_clock);
}

namespace {

bool matches(const std::optional<ParsedShortcut>& binding, bool enabled, const KeyDown& key) {
    return enabled && binding && binding->vk == key.vk && binding->ctrl == key.ctrl &&
           binding->alt == key.alt && binding->shift == key.shift && binding->win == key.win;
}

}  // namespace

std::optional<std::uint32_t> match_key_down(const HookBindings& bindings, const KeyDown& key) {
    if (matches(bindings.region_binding, bindings.region_enabled, key)) return HOTKEY_ID_REGION;
    if (matches(bindings.fullscreen_binding, bindings.fullscreen_enabled, key)) return HOTKEY_ID_FULLSCREEN;
    if (matches(bindings.window_binding, bindings.window_enabled, key)) return HOTKEY_ID_WINDOW;
    if (bindings.region_enabled && bindings.ctrl_win_s && key.vk == kVkS && key.win && key.ctrl &&
        !key.shift && !key.alt)
        return HOTKEY_ID_CTRL_WIN_S;
    return std::nullopt;
}

std::vector<HotkeyRegistration> wanted_registrations(const HookBindings& bindings) {
    std::vector<HotkeyRegistration> wanted;
    auto add = [&](std::uint32_t id, const std::optional<ParsedShortcut>& binding, bool enabled) {
        if (enabled && binding) wanted.push_back({id, key_combination(*binding), binding->display});
    };
    add(HOTKEY_ID_REGION, bindings.region_binding, bindings.region_enabled);
    add(HOTKEY_ID_FULLSCREEN, bindings.fullscreen_binding, bindings.fullscreen_enabled);
    add(HOTKEY_ID_WINDOW, bindings.window_binding, bindings.window_enabled);
    if (bindings.ctrl_win_s && bindings.region_enabled)
        wanted.push_back(
            {HOTKEY_ID_CTRL_WIN_S, {hotkey_modifier::control | hotkey_modifier::win, kVkS}, "Ctrl+Win+S"});
    return wanted;
}

platform::HotkeyThreadCalls hook_thread_calls(WallClock clock) {
    platform::HotkeyThreadCalls calls;
    calls.wanted = [] {
        std::shared_lock reading(HOOK_BINDINGS.lock);
        if (!HOOK_BINDINGS.bindings) return std::vector<HotkeyRegistration>{};
        return wanted_registrations(*HOOK_BINDINGS.bindings);
    };
    calls.match = [](const KeyDown& key) -> std::optional<std::uint32_t> {
        std::shared_lock reading(HOOK_BINDINGS.lock);
        if (!HOOK_BINDINGS.bindings) return std::nullopt;
        return match_key_down(*HOOK_BINDINGS.bindings, key);
    };
    calls.pressed = [clock = std::move(clock)](std::uint32_t id) {
        std::shared_lock reading(HOOK_BINDINGS.lock);
        if (HOOK_BINDINGS.bindings) (void)send_hotkey_debounced(*HOOK_BINDINGS.bindings, id, clock);
    };
    return calls;
}

}  // namespace pictorn
