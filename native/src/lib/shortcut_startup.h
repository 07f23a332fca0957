#pragma once
// Start-up's share of the global shortcuts: the manager behind its mutex, the
// receiving end of the hot-key channel and the consumer thread. These are the
// places start-up calls; the global-shortcut code fills them in.
#include <memory>
#include <mutex>

#include "host/host.h"
#include "result.h"

namespace pictorn {

class ConfigManager;
class ShortcutManager;
struct HotkeysConfig;
struct HotkeyReceiver;

struct GuardedShortcutManager {
    std::mutex mutex;
    std::shared_ptr<ShortcutManager> manager;
};

struct ShortcutStartup {
    std::shared_ptr<GuardedShortcutManager> manager;
    std::shared_ptr<HotkeyReceiver> receiver;
};

// Start-up step 5: the manager and the receiving end of its channel.
ShortcutStartup create_shortcut_manager();
// Start-up step 6: applies the bindings and starts the hook thread.
Result<void> start_shortcut_manager(GuardedShortcutManager& manager, const HotkeysConfig& hotkeys);
// Setup step 6: the detached consumer thread that turns hot-key ids into captures.
Result<void> start_hotkey_consumer(host::App& app, std::shared_ptr<HotkeyReceiver> receiver,
                                   std::shared_ptr<ConfigManager> config);

}  // namespace pictorn
