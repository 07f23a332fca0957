#pragma once
// Between the hot-key backends and the portable trial registration: what this
// program's hook thread holds and what it could not take, so that a trial can
// tell its own combinations from another owner's and the status can tell the
// truth, and the backend's own trial.
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/hotkey_types.h"

namespace pictorn::platform {

// A hot key the hook thread wanted and could not register, with the reason as
// the user is told it.
struct RefusedHotkey {
    HotkeyRegistration registration;
    std::string reason;
};

// The mutex also keeps a trial from overlapping the hook thread's registering;
// the hook thread takes it before it asks for the wanted hot keys.
struct HeldHotkeys {
    std::mutex mutex;
    std::vector<HotkeyRegistration> registrations;
    // Only a backend whose registrations alone decide whether a key fires (X11)
    // keeps these; Windows' low-level hook takes a bound key whoever holds it.
    std::vector<RefusedHotkey> refused;
};

HeldHotkeys& held_hotkeys();

// The backend's trial registration of a combination this program does not
// hold, called with the held hot keys' mutex taken; never for Print Screen,
// which passes without one. Nothing when the combination is usable, else the
// message for the user.
std::optional<std::string> try_hotkey(const KeyCombination& keys, const std::string& display);

}  // namespace pictorn::platform
