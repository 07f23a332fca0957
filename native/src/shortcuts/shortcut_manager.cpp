#include "shortcuts/shortcut_manager.h"

#include <mutex>
#include <utility>

#include "shortcuts/grammar.h"
#include "shortcuts/hook_bindings.h"

namespace pictorn {

namespace {

std::optional<ParsedShortcut> parsed_or_absent(const std::string& key) {
    auto parsed = parse_shortcut(key);
    if (!parsed) return std::nullopt;
    return std::move(*parsed);
}

}  // namespace

ShortcutManager::Created ShortcutManager::create(HookThreadBackend backend) {
    HotkeyChannel channel = make_hotkey_channel();
    std::shared_ptr<ShortcutManager> manager(new ShortcutManager(std::move(backend), std::move(channel.sender)));
    return {std::move(manager), std::move(channel.receiver)};
}

ShortcutManager::ShortcutManager(HookThreadBackend backend, HotkeySender sender)
    : backend_(std::move(backend)),
      sender_(std::move(sender)),
      running_(std::make_shared<std::atomic<bool>>(false)),
      thread_id_(std::make_shared<std::atomic<std::uint32_t>>(0)) {}

Result<void> ShortcutManager::start(const HotkeysConfig& hotkeys) {
    const bool was_running = running_->load();
    apply_bindings(hotkeys);
    if (was_running) {
        post_reregister();
    } else {
        running_->store(true);
        // A thread that cannot be created is fatal: the exception ends the process.
        backend_.start_detached(running_, thread_id_);
    }
    return {};
}

void ShortcutManager::apply_bindings(const HotkeysConfig& hotkeys) {
    HookBindings fresh;
    fresh.sender = sender_;
    fresh.region_binding = parsed_or_absent(hotkeys.captureRegion.key);
    fresh.fullscreen_binding = parsed_or_absent(hotkeys.captureFullscreen.key);
    fresh.window_binding = parsed_or_absent(hotkeys.captureWindow.key);
    fresh.region_enabled = hotkeys.captureRegion.enabled;
    fresh.fullscreen_enabled = hotkeys.captureFullscreen.enabled;
    fresh.window_enabled = hotkeys.captureWindow.enabled;
    fresh.ctrl_win_s = true;

    std::optional<HookBindings> old;
    {
        std::unique_lock writing(HOOK_BINDINGS.lock);
        old = std::exchange(HOOK_BINDINGS.bindings, std::move(fresh));
    }
    // `old` (and its sender clone) goes away outside the lock.
}

void ShortcutManager::post_reregister() const {
    const std::uint32_t id = thread_id_->load();
    if (id != 0 && backend_.post_reregister) (void)backend_.post_reregister(id);
}

bool ShortcutManager::retry_refused_registrations() const {
    const std::uint32_t id = thread_id_->load();
    return id != 0 && backend_.retry_refused && backend_.retry_refused(id);
}

}  // namespace pictorn
