// Placeholder until the shortcut manager lands: takes the mutex, applies nothing.
// The shortcut manager's own code replaces this file.
#include <mutex>

#include "lib/shortcut_refresh.h"
#include "lib/shortcut_startup.h"

namespace pictorn {

void refresh_shortcut_bindings(GuardedShortcutManager& manager, const HotkeysConfig&) {
    std::lock_guard lock(manager.mutex);
}

}  // namespace pictorn
