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

namespace {

// The caller holds the held hot keys' mutex.
bool held_now(const KeyCombination& keys) {
    for (const HotkeyRegistration& held : held_hotkeys().registrations) {
        if (held.keys == keys) return true;
    }
    return false;
}

// Every Print Screen combination passes without a trial: on Windows the
// low-level hook takes Print whoever registered it, and on X11 window managers
// bind Print and Alt+Print out of the box, so a trial would refuse the default
// keys for good; whether the grab is held shows in the status.
std::optional<std::string> trial(const KeyCombination& keys, const std::string& display) {
    if (keys.vk == kVkPrintScreen) return std::nullopt;
    return try_hotkey(keys, display);
}

}  // namespace

std::optional<std::string> probe_hotkey(const KeyCombination& keys, const std::string& display) {
    std::lock_guard registering(held_hotkeys().mutex);
    if (held_now(keys)) return std::nullopt;
    return trial(keys, display);
}

std::optional<std::string> hotkey_status(const KeyCombination& keys, const std::string& display) {
    std::lock_guard registering(held_hotkeys().mutex);
    if (held_now(keys)) return std::nullopt;
    for (const RefusedHotkey& refused : held_hotkeys().refused) {
        if (refused.registration.keys == keys) return refused.reason;
    }
    return trial(keys, display);
}

}  // namespace pictorn::platform
