#pragma once
// Between the hot-key backends and the portable trial registration: what this
// program's hook thread holds, so that a trial can tell its own combinations
// from another owner's, and the backend's own trial.
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/hotkey_types.h"

namespace pictorn::platform {

// The mutex also keeps a trial from overlapping the hook thread's registering;
// the hook thread takes it before it asks for the wanted hot keys.
struct HeldHotkeys {
    std::mutex mutex;
    std::vector<HotkeyRegistration> registrations;
};

HeldHotkeys& held_hotkeys();

// The backend's trial registration of a combination this program does not
// hold, called with the held hot keys' mutex taken. Nothing when the
// combination is usable, else the message for the user. On Windows every Print
// Screen combination is usable without a trial, since the low-level hook takes
// Print whoever registered it; on X11 the grab is all there is, so Print is
// tried like any other key.
std::optional<std::string> try_hotkey(const KeyCombination& keys, const std::string& display);

}  // namespace pictorn::platform
