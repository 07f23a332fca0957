#pragma once
// Owner of the hot-key channel's sending end and of the hook thread's control
// cells. Start-up creates and starts it; afterwards it lives behind a mutex,
// through which the shortcut commands re-apply the bindings.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "config/app_config.h"
#include "platform/hotkey_types.h"
#include "result.h"
#include "shortcuts/hotkey_channel.h"

namespace pictorn {

using platform::HookThreadId;
using platform::RunningFlag;

// The OS side of the hook thread: the platform's thread as start-up wires it (or a test's).
struct HookThreadBackend {
    // Starts the hook thread detached; it loops while `running` is set and stores
    // its own id into `thread_id`.
    std::function<void(RunningFlag running, HookThreadId thread_id)> start_detached;
    // Asks the thread to register again; false when that failed.
    std::function<bool(std::uint32_t thread_id)> post_reregister;
    // Has the thread try again what it could not register and waits until it
    // has (bounded); false when it did not answer. Empty: nothing is retried.
    std::function<bool(std::uint32_t thread_id)> retry_refused;
};

class ShortcutManager {
public:
    struct Created {
        std::shared_ptr<ShortcutManager> manager;
        std::shared_ptr<HotkeyReceiver> receiver;
    };
    static Created create(HookThreadBackend backend);

    // Applies the bindings; starts the hook thread the first time, later only asks
    // the running thread to register again. Always succeeds.
    Result<void> start(const HotkeysConfig& hotkeys);

    // Parses the three keys and swaps them into HOOK_BINDINGS; registers nothing.
    void apply_bindings(const HotkeysConfig& hotkeys);

    // Asks the hook thread to register again once it has stored its id; a failed
    // post is ignored.
    void post_reregister() const;

    // Before the bindings' state is reported: the hook thread tries again what it
    // could not register (and takes up a re-registration still pending). Waits
    // for it, so no caller may hold what the hook thread needs (it needs none of
    // the callers' locks). False when the thread did not answer or is not there.
    bool retry_refused_registrations() const;

    std::uint32_t thread_id() const { return thread_id_->load(); }
    bool running() const { return running_->load(); }

private:
    explicit ShortcutManager(HookThreadBackend backend, HotkeySender sender);

    HookThreadBackend backend_;
    HotkeySender sender_;
    RunningFlag running_;
    HookThreadId thread_id_;
};

}  // namespace pictorn
