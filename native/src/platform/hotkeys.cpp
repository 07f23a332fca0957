// The parts of the hot-key service that both backends share.
#include "platform/hotkeys.h"

#include "platform/hotkey_registry.h"

namespace pictorn::platform {

HeldHotkeys& held_hotkeys() {
    static HeldHotkeys held;
    return held;
}

std::vector<HotkeyRegistration> registered_hotkeys() {
    std::lock_guard registering(held_hotkeys().mutex);
    return held_hotkeys().registrations;
}

std::optional<std::string> probe_hotkey(const KeyCombination& keys, const std::string& display) {
    std::lock_guard registering(held_hotkeys().mutex);
    for (const HotkeyRegistration& held : held_hotkeys().registrations) {
        if (held.keys == keys) return std::nullopt;
    }
    return try_hotkey(keys, display);
}

}  // namespace pictorn::platform
