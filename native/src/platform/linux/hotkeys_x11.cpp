// Global shortcuts on X11: passive key grabs on the root window, made by the hook
// thread on a connection of its own. The thread sleeps in poll() on that
// connection and on a wake pipe, which carries 32-bit records: kRegisterAgain
// asks it to grab again, any other value is a hot-key id whose press a window of
// this program received while it held the keyboard.
#include "platform/linux/hotkeys_x11.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/environment.h"
#include "platform/hotkey_registry.h"
#include "platform/hotkeys.h"
#include "platform/linux/capture_x11_display.h"
#include "platform/linux/x11_keys.h"

namespace pictorn::platform {
namespace {

using x11::ErrorTrap;
using x11::kComboMask;
using x11::keysym_for_vk;
using x11::x_modifiers;

constexpr std::uint32_t kRegisterAgain = 0;
constexpr auto kRetryWait = std::chrono::seconds(2);  // a pass takes a few round trips
// While a wanted key is refused it is also tried again this often: a later
// launch of this program holds the keys for a moment while it starts, just when
// the settings page of the running one asks for the status.
constexpr int kRefusedRetryMs = 2000;

std::string in_use_message(const std::string& display) {
    return "\"" + display + "\" is already in use by Windows or another application.";
}

std::string no_key_message(const std::string& display) {
    return "Could not register \"" + display + "\" with the X server (the keyboard map has no key for it).";
}

struct Grab {
    HotkeyRegistration registration;
    KeyCode keycode = 0;
    unsigned mask = 0;  // without the lock variants
};

// Grabs of every variant; on any error (BadAccess: another client holds one of
// them) the variants already taken are given back and false comes back.
bool grab_all_variants(Display* display, Window root, KeyCode keycode, unsigned mask,
                       const std::vector<unsigned>& variants) {
    ErrorTrap trap(display);
    for (unsigned variant : variants)
        XGrabKey(display, keycode, mask | variant, root, False, GrabModeAsync, GrabModeAsync);
    if (!trap.failed()) return true;
    for (unsigned variant : variants) XUngrabKey(display, keycode, mask | variant, root);
    return false;
}

void ungrab_all_variants(Display* display, Window root, KeyCode keycode, unsigned mask,
                         const std::vector<unsigned>& variants) {
    ErrorTrap trap(display);
    for (unsigned variant : variants) XUngrabKey(display, keycode, mask | variant, root);
}

// Counts the register passes asked for and done, so that a caller can wait for
// a pass that began after its request.
struct RegisterPasses {
    std::mutex mutex;
    std::condition_variable finished;
    std::uint64_t asked = 0;
    std::uint64_t done = 0;
};

using MatchCall = std::function<std::optional<std::uint32_t>(const KeyDown&)>;

// A running hook thread, by its id (the thread_id cell's value).
struct HookThreadEntry {
    int wake_fd = -1;
    MatchCall match;  // its owner's matcher, which any thread may call
    std::shared_ptr<RegisterPasses> passes;
};

std::mutex wake_mutex;
std::map<std::uint32_t, HookThreadEntry> hook_threads;
std::uint32_t next_thread_token = 1;

// The caller holds wake_mutex. A full pipe is a lost record; for a wake-up the
// records already in it wake the thread as well.
bool write_record(int fd, std::uint32_t record) {
    return write(fd, &record, sizeof record) == sizeof record || (record == kRegisterAgain && errno == EAGAIN);
}

class HookThread {
public:
    HookThread(Display* display, HotkeyThreadCalls calls)
        : display_(display), root_(DefaultRootWindow(display)), calls_(std::move(calls)),
          variants_(x11::lock_variants(display)) {}

    // Brings the grabs in line with what is wanted: lets go of what no longer
    // is, keeps what it holds and tries again what it could not take. Takes the
    // registration mutex before asking for the wanted hot keys.
    void register_hotkeys() {
        std::lock_guard registering(held_hotkeys().mutex);
        const std::vector<HotkeyRegistration> wanted = calls_.wanted();
        auto is_wanted = [&](const HotkeyRegistration& r) {
            return std::find(wanted.begin(), wanted.end(), r) != wanted.end();
        };
        // First the releases: a combination that moved to another id is grabbed
        // anew below, and a later ungrab would drop that grab too.
        std::vector<Grab> kept;
        for (const Grab& grab : grabs_) {
            if (is_wanted(grab.registration))
                kept.push_back(grab);
            else
                ungrab_all_variants(display_, root_, grab.keycode, grab.mask, variants_);
        }
        std::erase_if(refused_, [&](const RefusedHotkey& r) { return !is_wanted(r.registration); });

        std::vector<Grab> now;
        for (const HotkeyRegistration& registration : wanted) {
            auto held = std::find_if(kept.begin(), kept.end(),
                                     [&](const Grab& g) { return g.registration == registration; });
            if (held != kept.end()) {
                now.push_back(*held);
                continue;
            }
            const KeyCode keycode = XKeysymToKeycode(display_, keysym_for_vk(registration.keys.vk));
            if (!keycode) {
                refuse(registration, "the keyboard map has no key for it", no_key_message(registration.display));
                continue;
            }
            const unsigned mask = x_modifiers(registration.keys.modifiers);
            // A combination wanted twice (the built-in one bound again) keeps its first owner.
            auto same_keys = [&](const Grab& g) { return g.keycode == keycode && g.mask == mask; };
            if (std::any_of(now.begin(), now.end(), same_keys) || std::any_of(kept.begin(), kept.end(), same_keys))
                continue;
            if (!grab_all_variants(display_, root_, keycode, mask, variants_)) {
                refuse(registration, "it is already in use by another application",
                       in_use_message(registration.display));
                continue;
            }
            std::erase_if(refused_, [&](const RefusedHotkey& r) { return r.registration == registration; });
            now.push_back({registration, keycode, mask});
        }
        grabs_ = std::move(now);
        publish();
    }

    void release() {
        std::lock_guard registering(held_hotkeys().mutex);
        for (const Grab& grab : grabs_) ungrab_all_variants(display_, root_, grab.keycode, grab.mask, variants_);
        grabs_.clear();
        refused_.clear();
        publish();
    }

    void handle(const XEvent& event) {
        if (event.type != KeyPress) return;
        const unsigned mask = event.xkey.state & kComboMask;
        for (const Grab& grab : grabs_) {
            if (grab.keycode != event.xkey.keycode || grab.mask != mask) continue;
            // The press made the grab active until the key is let go; give the
            // keyboard back at once, so that the overlay can take it. Held keys
            // repeat as fresh presses, which the debounce thins out.
            XUngrabKeyboard(display_, event.xkey.time);
            XFlush(display_);
            calls_.pressed(grab.registration.id);
            return;
        }
    }

    bool refusing() const { return !refused_.empty(); }

    // A press a window of this program took for hot key `id`.
    void window_pressed(std::uint32_t id) { calls_.pressed(id); }

private:
    // Told once per failure: a key that stays taken is not told again on every
    // retry, only when it fails anew after it was held or no longer wanted.
    void refuse(const HotkeyRegistration& registration, const char* why, std::string reason) {
        auto known = std::find_if(refused_.begin(), refused_.end(),
                                  [&](const RefusedHotkey& r) { return r.registration == registration; });
        if (known != refused_.end()) return;
        std::cerr << "[Shortcuts] Warning: Failed to grab \"" << registration.display << "\": " << why << '\n'
                  << std::flush;
        refused_.push_back({registration, std::move(reason)});
    }

    // The caller holds the held hot keys' mutex.
    void publish() {
        HeldHotkeys& held = held_hotkeys();
        held.registrations.clear();
        for (const Grab& grab : grabs_) held.registrations.push_back(grab.registration);
        held.refused = refused_;
    }

    Display* display_;
    Window root_;
    HotkeyThreadCalls calls_;
    std::vector<unsigned> variants_;
    std::vector<Grab> grabs_;
    std::vector<RefusedHotkey> refused_;
};

// Serves the records on the wake pipe; false when the thread must stop.
bool serve_wake_pipe(int fd, HookThread& hook, RegisterPasses& passes, const RunningFlag& running) {
    std::uint32_t records[16];
    bool register_again = false;
    ssize_t got = 0;
    // Records are written whole (fewer bytes than PIPE_BUF), so reads stay aligned.
    while ((got = read(fd, records, sizeof records)) > 0) {
        for (ssize_t i = 0; i < got / static_cast<ssize_t>(sizeof records[0]); ++i) {
            if (records[i] == kRegisterAgain)
                register_again = true;
            else
                hook.window_pressed(records[i]);
        }
    }
    if (!running->load()) return false;
    if (register_again) {
        std::uint64_t asked = 0;
        {
            std::lock_guard counting(passes.mutex);
            asked = passes.asked;
        }
        hook.register_hotkeys();
        {
            std::lock_guard counting(passes.mutex);
            passes.done = std::max(passes.done, asked);
        }
        passes.finished.notify_all();
    }
    return true;
}

}  // namespace

void hotkey_listener_thread(RunningFlag running, HookThreadId thread_id, HotkeyThreadCalls calls) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::cerr << "[Shortcuts] Warning: Failed to open the X display for global shortcuts\n" << std::flush;
        return;
    }
    int wake[2];
    if (pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        std::cerr << "[Shortcuts] Warning: Failed to create the shortcut wake pipe: " << os_error_text(errno)
                  << '\n'
                  << std::flush;
        XCloseDisplay(display);
        return;
    }
    auto passes = std::make_shared<RegisterPasses>();
    std::uint32_t token = 0;
    {
        std::lock_guard registry(wake_mutex);
        token = next_thread_token++;
        hook_threads[token] = {wake[1], calls.match, passes};
    }
    thread_id->store(token);

    HookThread hook(display, std::move(calls));
    hook.register_hotkeys();

    const int x_fd = ConnectionNumber(display);
    while (running->load()) {
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            hook.handle(event);
        }
        pollfd fds[2] = {{x_fd, POLLIN, 0}, {wake[0], POLLIN, 0}};
        const int ready = poll(fds, 2, hook.refusing() ? kRefusedRetryMs : -1);
        if (ready < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (ready == 0) {
            hook.register_hotkeys();
            continue;
        }
        if ((fds[1].revents & POLLIN) && !serve_wake_pipe(wake[0], hook, *passes, running)) break;
        if (fds[0].revents & (POLLHUP | POLLERR)) break;
    }

    hook.release();
    {
        std::lock_guard registry(wake_mutex);
        hook_threads.erase(token);
        std::uint32_t mine = token;
        thread_id->compare_exchange_strong(mine, 0);
    }
    close(wake[0]);
    close(wake[1]);
    XCloseDisplay(display);
}

bool post_reregister_hotkeys(std::uint32_t thread_id) {
    std::lock_guard registry(wake_mutex);
    auto found = hook_threads.find(thread_id);
    if (found == hook_threads.end()) return false;
    return write_record(found->second.wake_fd, kRegisterAgain);
}

bool retry_refused_hotkeys(std::uint32_t thread_id) {
    std::shared_ptr<RegisterPasses> passes;
    std::uint64_t target = 0;
    {
        std::lock_guard registry(wake_mutex);
        auto found = hook_threads.find(thread_id);
        if (found == hook_threads.end()) return false;
        passes = found->second.passes;
        {
            std::lock_guard counting(passes->mutex);
            target = ++passes->asked;
        }
        if (!write_record(found->second.wake_fd, kRegisterAgain)) return false;
    }
    // A register pass is a few round trips on the hook thread's own connection;
    // it waits for nobody, so neither does this wait for long.
    std::unique_lock counting(passes->mutex);
    return passes->finished.wait_for(counting, kRetryWait, [&] { return passes->done >= target; });
}

bool take_bound_key_press(Display* display, unsigned keycode, unsigned state) {
    const std::optional<KeyDown> key = x11::key_down_of(display, keycode, state);
    if (!key) return false;
    // Matched outside the registry's lock: the matcher takes the bindings' lock.
    std::vector<std::pair<std::uint32_t, MatchCall>> threads;
    {
        std::lock_guard registry(wake_mutex);
        for (const auto& [token, entry] : hook_threads) threads.emplace_back(token, entry.match);
    }
    for (const auto& [token, match] : threads) {
        const std::optional<std::uint32_t> id = match ? match(*key) : std::nullopt;
        if (!id) continue;
        std::lock_guard registry(wake_mutex);
        auto found = hook_threads.find(token);
        // The press is the binding's whether or not its hot-key thread still hears it.
        if (found != hook_threads.end()) (void)write_record(found->second.wake_fd, *id);
        return true;
    }
    return false;
}

std::optional<std::string> try_hotkey(const KeyCombination& keys, const std::string& display_text) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return "Could not register \"" + display_text + "\" with the X server (no display).";
    const Window root = DefaultRootWindow(display);
    const KeyCode keycode = XKeysymToKeycode(display, keysym_for_vk(keys.vk));
    // A key this keyboard map lacks could never be grabbed, so it could never fire.
    if (!keycode) {
        XCloseDisplay(display);
        return no_key_message(display_text);
    }
    const unsigned mask = x_modifiers(keys.modifiers);
    const std::vector<unsigned> variants = x11::lock_variants(display);
    const bool usable = grab_all_variants(display, root, keycode, mask, variants);
    if (usable) ungrab_all_variants(display, root, keycode, mask, variants);
    XCloseDisplay(display);
    // With a real keycode, the root window and a valid mask, BadAccess is the only
    // error a grab can raise: another client holds the combination.
    if (!usable) return in_use_message(display_text);
    return std::nullopt;
}

}  // namespace pictorn::platform
