#pragma once
// The hook thread's OS side: the thread body that watches the keyboard for the
// bound combinations (low-level hook and RegisterHotKey on Windows, XGrabKey on
// X11), the wake-up that makes it register again, and the trial registration
// that tells whether a combination is free.
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shortcuts/grammar.h"
#include "shortcuts/hook_bindings.h"
#include "shortcuts/shortcut_manager.h"

namespace pictorn::platform {

// The hook thread's body: stores the thread's id, takes the keyboard, registers
// the combinations of HOOK_BINDINGS and serves key presses and re-registration
// requests while `running` is set. Accepted presses go through the debounce with
// `clock` onto the bindings' sender. Releases everything it registered on the way out.
void hotkey_listener_thread(RunningFlag running, HookThreadId thread_id,
                            WallClock clock = system_wall_clock);

// WM_REREGISTER_HOTKEYS to the hook thread (on X11, a byte on its wake pipe).
bool post_reregister_hotkeys(std::uint32_t thread_id);

// Starts hotkey_listener_thread detached, and posts through post_reregister_hotkeys.
HookThreadBackend hotkey_thread_backend();

// The hot keys the hook thread holds right now, in registration order.
std::vector<HotkeyRegistration> registered_hotkeys();

// Nothing when the combination is usable (one this program's hook thread holds
// always is; the rest is the backend's trial), else the message for the user.
std::optional<std::string> probe_hotkey(const ParsedShortcut& shortcut);

}  // namespace pictorn::platform
