#pragma once
// What the hook thread matches key presses against, the process-wide cell that
// holds it, and the shared debounce of accepted triggers.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <shared_mutex>
#include <string>
#include <vector>

#include "platform/hotkey_types.h"
#include "shortcuts/grammar.h"
#include "shortcuts/hotkey_channel.h"

namespace pictorn {

// Hot-key ids: the ids sent on the channel and the hook thread's registration ids.
inline constexpr std::uint32_t HOTKEY_ID_REGION = 1001;
inline constexpr std::uint32_t HOTKEY_ID_FULLSCREEN = 1002;
inline constexpr std::uint32_t HOTKEY_ID_WINDOW = 1003;
inline constexpr std::uint32_t HOTKEY_ID_CTRL_WIN_S = 1004;
// Only for the trial registration of the shortcut commands; never sent.
inline constexpr std::uint32_t HOTKEY_ID_PROBE = platform::kTrialHotkeyId;

inline constexpr std::uint64_t HOTKEY_DEBOUNCE_MS = 400;
inline constexpr std::uint32_t kVkS = 0x53;

// The hook thread's own words, used here as they are.
using platform::HotkeyRegistration;
using platform::KeyDown;

struct HookBindings {
    HotkeySender sender;
    std::optional<ParsedShortcut> region_binding;
    std::optional<ParsedShortcut> fullscreen_binding;
    std::optional<ParsedShortcut> window_binding;
    bool region_enabled = false;
    bool fullscreen_enabled = false;
    bool window_enabled = false;
    bool ctrl_win_s = false;  // the built-in Ctrl+Win+S; only together with region_enabled
};

struct HookBindingsCell {
    std::shared_mutex lock;
    std::optional<HookBindings> bindings;  // absent until the first apply_bindings
};

// The hook procedure gets no user context from the system, so it reaches the
// bindings through this one cell. Never destroyed: the detached hook thread may
// still read it while the process exits.
extern HookBindingsCell& HOOK_BINDINGS;

// Wall-clock ms since the epoch of the last accepted trigger, any id; 0 at start.
// Only the hook thread touches it.
extern std::uint64_t LAST_TRIGGER_MS;

using WallClock = std::function<std::chrono::system_clock::time_point()>;
std::chrono::system_clock::time_point system_wall_clock();

// Whole seconds times 1000 plus the sub-second part in whole ms; 0 before the epoch.
std::uint64_t wall_clock_ms(std::chrono::system_clock::time_point now);

// Sends the id when at least HOTKEY_DEBOUNCE_MS have passed since the last
// accepted trigger (a clock that went back counts as no time passed); tells
// whether it sent. A failed send still counts as accepted.
bool send_hotkey_debounced(const HookBindings& bindings, std::uint32_t id, const WallClock& clock);
bool send_hotkey_debounced(const HookBindings& bindings, std::uint32_t id);

// The id the hook takes this key-down for (region, full screen, window, then the
// built-in Ctrl+Win+S), or nullopt when it must pass on. Extra modifiers prevent a match.
std::optional<std::uint32_t> match_key_down(const HookBindings& bindings, const KeyDown& key);

// The hot keys that should be registered for these bindings, in registration order.
std::vector<HotkeyRegistration> wanted_registrations(const HookBindings& bindings);

// What the platform's hook thread asks, answered from HOOK_BINDINGS under its
// read lock: the wanted registrations (none before the first apply_bindings),
// the key-down match, and accepted presses through the debounce with `clock`.
platform::HotkeyThreadCalls hook_thread_calls(WallClock clock = system_wall_clock);

}  // namespace pictorn
