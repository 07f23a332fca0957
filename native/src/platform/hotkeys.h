#pragma once
// The hook thread's OS side: the thread body that watches the keyboard for the
// wanted combinations (low-level hook and RegisterHotKey on Windows, XGrabKey on
// X11), the wake-up that makes it register again, and the trial registration
// that tells whether a combination is free.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/hotkey_types.h"

namespace pictorn::platform {

// The hook thread's body: stores the thread's id, takes the keyboard, registers
// what `calls.wanted` names and serves key presses and re-registration requests
// while `running` is set. Accepted presses go to `calls.pressed`. Releases
// everything it registered on the way out.
void hotkey_listener_thread(RunningFlag running, HookThreadId thread_id, HotkeyThreadCalls calls);

// Asks the hook thread to register again: a thread message on Windows, a byte on
// its wake pipe on X11. False when that failed.
bool post_reregister_hotkeys(std::uint32_t thread_id);

// The hot keys the hook thread holds right now, in registration order.
std::vector<HotkeyRegistration> registered_hotkeys();

// Nothing when the combination is usable (one this program's hook thread holds
// always is; the rest is the backend's trial), else the message for the user,
// which names the combination by `display`.
std::optional<std::string> probe_hotkey(const KeyCombination& keys, const std::string& display);

}  // namespace pictorn::platform
