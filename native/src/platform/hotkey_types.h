#pragma once
// The hot-key service's own words: key combinations, the registrations the hook
// thread holds, and what the thread's owner hands it. Plain values and functions,
// so that the backends know nothing of how shortcuts are written or bound.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pictorn::platform {

// RegisterHotKey modifier bits (named apart from the Windows macros they equal).
namespace hotkey_modifier {
inline constexpr std::uint32_t alt = 0x0001;
inline constexpr std::uint32_t control = 0x0002;
inline constexpr std::uint32_t shift = 0x0004;
inline constexpr std::uint32_t win = 0x0008;
}  // namespace hotkey_modifier

struct KeyCombination {
    std::uint32_t modifiers = 0;  // hotkey_modifier bits
    std::uint32_t vk = 0;  // Windows virtual-key code of the base key

    bool operator==(const KeyCombination&) const = default;
};

// One hot key the hook thread registers: its id and combination.
struct HotkeyRegistration {
    std::uint32_t id = 0;
    KeyCombination keys;
    std::string display;  // the combination as the user sees it, for messages

    bool operator==(const HotkeyRegistration&) const = default;
};

// The virtual-key code of Print Screen.
inline constexpr std::uint32_t kVkPrintScreen = 0x2C;

// The id of the trial registration; never one of the owner's registration ids.
inline constexpr std::uint32_t kTrialHotkeyId = 9995;

// A key-down as the low-level hook sees it: the key's virtual-key code and the
// modifiers held.
struct KeyDown {
    std::uint32_t vk = 0;
    bool ctrl = false;
    bool alt = false;
    bool shift = false;
    bool win = false;
};

using RunningFlag = std::shared_ptr<std::atomic<bool>>;
using HookThreadId = std::shared_ptr<std::atomic<std::uint32_t>>;

// What the hook thread asks its owner. Called on the hook thread only, but for `match`.
struct HotkeyThreadCalls {
    // The hot keys to hold now, in registration order.
    std::function<std::vector<HotkeyRegistration>()> wanted;
    // The id the low-level hook takes this key-down for, or nullopt when it must
    // pass on. On X11, where the grabs see nothing but their own keys, for the
    // presses this program's windows receive while they hold the keyboard; it
    // may then be called on any thread.
    std::function<std::optional<std::uint32_t>(const KeyDown&)> match;
    // A press of hot key `id`, the hook's or a registration's; the owner
    // debounces it and passes it on.
    std::function<void(std::uint32_t id)> pressed;
};

}  // namespace pictorn::platform
