#pragma once
// The per-user login start entry that launches pictorn into the tray ("--silent"):
// the Run value on Windows, an XDG autostart file on Linux.
#include <ostream>
#include <string>

#include "result.h"

namespace pictorn::platform {

// Brings the entry in line with the flag. Enabling always rewrites the entry, so it
// names the executable that ran last; a failure of it is one line on err. Disabling
// removes the entry and reports nothing.
void sync_autostart(bool enabled, std::ostream& err);
void sync_autostart(bool enabled);

// The two halves, for the backend of each system.
Result<void> write_autostart_entry();
void remove_autostart_entry();

inline constexpr const char* kAutostartErrorLine = "[Startup] Error synchronizing Windows startup setting: ";

}  // namespace pictorn::platform
