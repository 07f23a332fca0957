// Placeholders until the global shortcuts land: no manager, nothing started.
// The shortcut manager's own code replaces this file.
#include "lib/shortcut_startup.h"

namespace pictorn {

ShortcutStartup create_shortcut_manager() {
    return {std::make_shared<GuardedShortcutManager>(), nullptr};
}

Result<void> start_shortcut_manager(GuardedShortcutManager&, const HotkeysConfig&) { return {}; }

Result<void> start_hotkey_consumer(host::App&, std::shared_ptr<HotkeyReceiver>, std::shared_ptr<ConfigManager>) {
    return {};
}

}  // namespace pictorn
