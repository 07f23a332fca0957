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

// Has the hook thread try again, at once, what it could not register (a key
// another client held may have been let go since), and waits until it has, a
// couple of seconds at most; false when it did not answer in time. The hook
// thread never waits for its callers, so any thread may wait here. Where the
// registrations alone do not decide whether a key fires (Windows' low-level
// hook takes every bound key) nothing is tried again.
bool retry_refused_hotkeys(std::uint32_t thread_id);

// The hot keys the hook thread holds right now, in registration order.
std::vector<HotkeyRegistration> registered_hotkeys();

// Nothing when the combination is usable (one this program's hook thread holds
// always is; the rest is the backend's trial), else the message for the user,
// which names the combination by `display`.
std::optional<std::string> probe_hotkey(const KeyCombination& keys, const std::string& display);

// Whether the combination works now: nothing while the hook thread holds it;
// the reason it gave when it could not register it; for a combination it was
// not asked for, the trial of probe_hotkey.
std::optional<std::string> hotkey_status(const KeyCombination& keys, const std::string& display);

}  // namespace pictorn::platform
