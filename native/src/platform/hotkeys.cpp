// The parts of the hot-key service that both backends share.
#include "platform/hotkeys.h"

#include <thread>

#include "platform/hotkey_registry.h"

namespace pictorn::platform {

HeldHotkeys& held_hotkeys() {
    static HeldHotkeys held;
    return held;
}

HookThreadBackend hotkey_thread_backend() {
    return {[](RunningFlag running, HookThreadId thread_id) {
                std::thread(hotkey_listener_thread, std::move(running), std::move(thread_id), WallClock(system_wall_clock))
                    .detach();
            },
            post_reregister_hotkeys};
}

std::vector<HotkeyRegistration> registered_hotkeys() {
    std::lock_guard registering(held_hotkeys().mutex);
    return held_hotkeys().registrations;
}

std::optional<std::string> probe_hotkey(const ParsedShortcut& shortcut) {
    std::lock_guard registering(held_hotkeys().mutex);
    for (const HotkeyRegistration& held : held_hotkeys().registrations) {
        if (held.vk == shortcut.vk && held.modifiers == shortcut.modifiers) return std::nullopt;
    }
    return try_hotkey(shortcut);
}

}  // namespace pictorn::platform
