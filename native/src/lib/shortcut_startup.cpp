// Start-up's share of the global shortcuts: the real manager with the platform's
// hook thread, and the consumer thread that starts captures.
#include "lib/shortcut_startup.h"

#include <mutex>
#include <system_error>
#include <thread>

#include "config/config_manager.h"
#include "lib/capture_trigger.h"
#include "platform/hotkeys.h"
#include "shortcuts/hook_bindings.h"
#include "shortcuts/hotkey_consumer.h"
#include "shortcuts/shortcut_manager.h"

namespace pictorn {
namespace {

// The platform's hook thread, detached, asking HOOK_BINDINGS.
HookThreadBackend hotkey_thread_backend() {
    return {[](RunningFlag running, HookThreadId thread_id) {
                std::thread(platform::hotkey_listener_thread, std::move(running), std::move(thread_id),
                            hook_thread_calls())
                    .detach();
            },
            platform::post_reregister_hotkeys, platform::retry_refused_hotkeys};
}

}  // namespace

ShortcutStartup create_shortcut_manager() {
    auto created = ShortcutManager::create(hotkey_thread_backend());
    auto guarded = std::make_shared<GuardedShortcutManager>();
    guarded->manager = std::move(created.manager);
    return {std::move(guarded), std::move(created.receiver)};
}

Result<void> start_shortcut_manager(GuardedShortcutManager& manager, const HotkeysConfig& hotkeys) {
    std::lock_guard locked(manager.mutex);
    if (!manager.manager) return fail("no shortcut manager");
    return manager.manager->start(hotkeys);
}

Result<void> start_hotkey_consumer(host::App& app, std::shared_ptr<HotkeyReceiver> receiver,
                                   std::shared_ptr<ConfigManager> config) {
    if (!receiver) return fail("no hot-key channel");
    host::App* app_handle = &app;  // the application outlives every thread of the process
    try {
        std::thread([app_handle, receiver = std::move(receiver), config = std::move(config)] {
            hotkey_action_consumer(*receiver, config, [app_handle](const AppConfig& fresh, const std::string& mode) {
                (void)begin_capture(*app_handle, fresh, mode);
            });
        }).detach();
    } catch (const std::system_error& error) {
        return fail(error.what());
    }
    return {};
}

}  // namespace pictorn
