// Global shortcuts on X11: passive key grabs on the root window, made by the hook
// thread on a connection of its own. The thread sleeps in poll() on that
// connection and on a wake pipe; a byte on the pipe asks it to grab again.
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <iostream>
#include <map>
#include <mutex>
#include <vector>

#include "platform/environment.h"
#include "platform/hotkey_registry.h"
#include "platform/hotkeys.h"
#include "platform/linux/capture_x11_display.h"

namespace pictorn::platform {
namespace {

using x11::ErrorTrap;

KeySym keysym_for_vk(std::uint32_t vk) {
    if (vk >= 'A' && vk <= 'Z') return XK_a + (vk - 'A');
    if (vk >= '0' && vk <= '9') return XK_0 + (vk - '0');
    if (vk >= 0x70 && vk <= 0x87) return XK_F1 + (vk - 0x70);
    switch (vk) {
        case 0x2C: return XK_Print;
        case 0xDE: return XK_apostrophe;
        case 0xBC: return XK_comma;
        case 0xBD: return XK_minus;
        case 0xBE: return XK_period;
        case 0xBF: return XK_slash;
        case 0xBA: return XK_semicolon;
        case 0xBB: return XK_equal;
        case 0xDB: return XK_bracketleft;
        case 0xDC: return XK_backslash;
        case 0xDD: return XK_bracketright;
        case 0xC0: return XK_grave;
        case 0x26: return XK_Up;
        case 0x28: return XK_Down;
        case 0x25: return XK_Left;
        case 0x27: return XK_Right;
        case 0x1B: return XK_Escape;
        case 0x09: return XK_Tab;
        case 0x2D: return XK_Insert;
        case 0x2E: return XK_Delete;
        case 0x24: return XK_Home;
        case 0x23: return XK_End;
        case 0x21: return XK_Prior;
        case 0x22: return XK_Next;
        case 0x20: return XK_space;
        case 0x0D: return XK_Return;
        case 0x08: return XK_BackSpace;
        default: return NoSymbol;
    }
}

constexpr unsigned kComboMask = ShiftMask | ControlMask | Mod1Mask | Mod4Mask;

unsigned x_modifiers(std::uint32_t modifiers) {
    unsigned mask = 0;
    if (modifiers & hotkey_modifier::control) mask |= ControlMask;
    if (modifiers & hotkey_modifier::alt) mask |= Mod1Mask;
    if (modifiers & hotkey_modifier::shift) mask |= ShiftMask;
    if (modifiers & hotkey_modifier::win) mask |= Mod4Mask;
    return mask;
}

// The modifier bit that Num Lock sets on this server (0 when it has none).
unsigned num_lock_mask(Display* display) {
    unsigned mask = 0;
    const KeyCode num_lock = XKeysymToKeycode(display, XK_Num_Lock);
    XModifierKeymap* map = XGetModifierMapping(display);
    if (!map) return 0;
    for (int modifier = 0; modifier < 8 && num_lock; ++modifier) {
        for (int i = 0; i < map->max_keypermod; ++i) {
            if (map->modifiermap[modifier * map->max_keypermod + i] == num_lock) mask = 1u << modifier;
        }
    }
    XFreeModifiermap(map);
    return mask;
}

// A combination must fire whatever the state of Caps Lock and Num Lock.
std::vector<unsigned> lock_variants(Display* display) {
    const unsigned num = num_lock_mask(display);
    std::vector<unsigned> variants = {0, LockMask};
    if (num && num != LockMask) {
        variants.push_back(num);
        variants.push_back(num | LockMask);
    }
    return variants;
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

// Wake pipes of running hook threads by their id (the thread_id cell's value).
std::mutex wake_mutex;
std::map<std::uint32_t, int> wake_pipes;
std::uint32_t next_thread_token = 1;

class HookThread {
public:
    HookThread(Display* display, HotkeyThreadCalls calls)
        : display_(display), root_(DefaultRootWindow(display)), calls_(std::move(calls)),
          variants_(lock_variants(display)) {}

    // Takes the registration mutex before asking for the wanted hot keys.
    void register_hotkeys() {
        std::lock_guard registering(held_hotkeys().mutex);
        release_grabs();
        for (const HotkeyRegistration& wanted : calls_.wanted()) {
            const KeyCode keycode = XKeysymToKeycode(display_, keysym_for_vk(wanted.keys.vk));
            if (!keycode) {
                warn_not_grabbed(wanted, "the keyboard map has no key for it");
                continue;
            }
            const unsigned mask = x_modifiers(wanted.keys.modifiers);
            // A combination taken twice (the built-in one bound again) keeps its first owner.
            const bool taken = std::any_of(grabs_.begin(), grabs_.end(),
                                           [&](const Grab& g) { return g.keycode == keycode && g.mask == mask; });
            if (taken) continue;
            if (!grab_all_variants(display_, root_, keycode, mask, variants_)) {
                warn_not_grabbed(wanted, "it is already in use by another application");
                continue;
            }
            grabs_.push_back({wanted, keycode, mask});
            held_hotkeys().registrations.push_back(wanted);
        }
    }

    void release() {
        std::lock_guard registering(held_hotkeys().mutex);
        release_grabs();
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

private:
    // Nothing else tells the user why a shortcut does nothing.
    static void warn_not_grabbed(const HotkeyRegistration& wanted, const char* reason) {
        std::cerr << "[Shortcuts] Warning: Failed to grab \"" << wanted.display << "\": " << reason << '\n'
                  << std::flush;
    }

    // The caller holds the held hot keys' mutex.
    void release_grabs() {
        for (const Grab& grab : grabs_) {
            ungrab_all_variants(display_, root_, grab.keycode, grab.mask, variants_);
            std::vector<HotkeyRegistration>& held = held_hotkeys().registrations;
            auto found = std::find(held.begin(), held.end(), grab.registration);
            if (found != held.end()) held.erase(found);
        }
        grabs_.clear();
    }

    Display* display_;
    Window root_;
    HotkeyThreadCalls calls_;
    std::vector<unsigned> variants_;
    std::vector<Grab> grabs_;
};

void drain(int fd) {
    char buffer[64];
    while (read(fd, buffer, sizeof buffer) > 0) {
    }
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
    std::uint32_t token = 0;
    {
        std::lock_guard registry(wake_mutex);
        token = next_thread_token++;
        wake_pipes[token] = wake[1];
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
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (fds[1].revents & POLLIN) {
            drain(wake[0]);
            if (!running->load()) break;
            hook.register_hotkeys();
        }
        if (fds[0].revents & (POLLHUP | POLLERR)) break;
    }

    hook.release();
    {
        std::lock_guard registry(wake_mutex);
        wake_pipes.erase(token);
        std::uint32_t mine = token;
        thread_id->compare_exchange_strong(mine, 0);
    }
    close(wake[0]);
    close(wake[1]);
    XCloseDisplay(display);
}

bool post_reregister_hotkeys(std::uint32_t thread_id) {
    std::lock_guard registry(wake_mutex);
    auto found = wake_pipes.find(thread_id);
    if (found == wake_pipes.end()) return false;
    const char wake_byte = 1;
    // A full pipe already holds a wake-up.
    return write(found->second, &wake_byte, 1) == 1 || errno == EAGAIN;
}

std::optional<std::string> try_hotkey(const KeyCombination& keys, const std::string& display_text) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return "Could not register \"" + display_text + "\" with the X server (no display).";
    const Window root = DefaultRootWindow(display);
    const KeyCode keycode = XKeysymToKeycode(display, keysym_for_vk(keys.vk));
    // A key this keyboard map lacks could never be grabbed, so it could never fire.
    if (!keycode) {
        XCloseDisplay(display);
        return "Could not register \"" + display_text +
               "\" with the X server (the keyboard map has no key for it).";
    }
    const unsigned mask = x_modifiers(keys.modifiers);
    const std::vector<unsigned> variants = lock_variants(display);
    const bool usable = grab_all_variants(display, root, keycode, mask, variants);
    if (usable) ungrab_all_variants(display, root, keycode, mask, variants);
    XCloseDisplay(display);
    // With a real keycode, the root window and a valid mask, BadAccess is the only
    // error a grab can raise: another client holds the combination.
    if (!usable) return "\"" + display_text + "\" is already in use by Windows or another application.";
    return std::nullopt;
}

}  // namespace pictorn::platform
