// Global shortcuts on Windows: a low-level keyboard hook and RegisterHotKey
// registrations of the same combinations, both owned by the hook thread.
#include <windows.h>

#include <iostream>
#include <mutex>
#include <shared_mutex>
#include <vector>

#include "platform/environment.h"
#include "platform/hotkey_registry.h"
#include "platform/hotkeys.h"

namespace pictorn::platform {
namespace {

constexpr std::uint32_t kHookThreadIds[] = {HOTKEY_ID_REGION, HOTKEY_ID_FULLSCREEN, HOTKEY_ID_WINDOW,
                                            HOTKEY_ID_CTRL_WIN_S};

// The hook procedure runs on the hook thread, which sets its clock here.
thread_local const WallClock* hook_clock = nullptr;

bool pressed(int vk) { return GetAsyncKeyState(vk) < 0; }

void unregister_all() {
    for (std::uint32_t id : kHookThreadIds) UnregisterHotKey(nullptr, static_cast<int>(id));
    held_hotkeys().registrations.clear();
}

// Registration mutex first, then the bindings' read lock.
void register_hotkeys() {
    std::lock_guard registering(held_hotkeys().mutex);
    unregister_all();
    std::shared_lock reading(HOOK_BINDINGS.lock);
    if (!HOOK_BINDINGS.bindings) return;
    for (const HotkeyRegistration& wanted : wanted_registrations(*HOOK_BINDINGS.bindings)) {
        if (RegisterHotKey(nullptr, static_cast<int>(wanted.id), wanted.modifiers | kModNoRepeat, wanted.vk))
            held_hotkeys().registrations.push_back(wanted);
    }
}

LRESULT CALLBACK keyboard_hook_proc(int code, WPARAM message, LPARAM data) {
    if (code < 0 || (message != WM_KEYDOWN && message != WM_SYSKEYDOWN))
        return CallNextHookEx(nullptr, code, message, data);
    const auto* event = reinterpret_cast<const KBDLLHOOKSTRUCT*>(data);
    KeyDown key;
    key.vk = event->vkCode;
    key.ctrl = pressed(VK_CONTROL);
    key.alt = pressed(VK_MENU) || (event->flags & LLKHF_ALTDOWN) != 0;
    key.shift = pressed(VK_SHIFT);
    key.win = pressed(VK_LWIN) || pressed(VK_RWIN);
    {
        std::shared_lock reading(HOOK_BINDINGS.lock);
        if (HOOK_BINDINGS.bindings) {
            if (auto id = match_key_down(*HOOK_BINDINGS.bindings, key)) {
                if (hook_clock)
                    (void)send_hotkey_debounced(*HOOK_BINDINGS.bindings, *id, *hook_clock);
                else
                    (void)send_hotkey_debounced(*HOOK_BINDINGS.bindings, *id);
                return 1;  // swallowed, whether or not the debounce let it through
            }
        }
    }
    return CallNextHookEx(nullptr, code, message, data);
}

}  // namespace

void hotkey_listener_thread(RunningFlag running, HookThreadId thread_id, WallClock clock) {
    hook_clock = &clock;
    // Make the message queue exist before anyone can post to it.
    MSG msg;
    PeekMessageW(&msg, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
    thread_id->store(GetCurrentThreadId());

    HHOOK hook = SetWindowsHookExW(WH_KEYBOARD_LL, keyboard_hook_proc, nullptr, 0);
    if (!hook || hook == reinterpret_cast<HHOOK>(INVALID_HANDLE_VALUE)) {
        const DWORD error = GetLastError();
        std::cerr << "[Shortcuts] Warning: Failed to set WH_KEYBOARD_LL hook: "
                  << os_error_text(static_cast<int>(error)) << '\n'
                  << std::flush;
        hook = nullptr;
    }
    register_hotkeys();

    while (running->load() && GetMessageW(&msg, nullptr, 0, 0) > 0) {
        if (msg.message == WM_HOTKEY) {
            std::shared_lock reading(HOOK_BINDINGS.lock);
            if (HOOK_BINDINGS.bindings)
                (void)send_hotkey_debounced(*HOOK_BINDINGS.bindings, static_cast<std::uint32_t>(msg.wParam), clock);
        } else if (msg.message == WM_REREGISTER_HOTKEYS) {
            register_hotkeys();
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }

    if (hook) UnhookWindowsHookEx(hook);
    {
        std::lock_guard registering(held_hotkeys().mutex);
        unregister_all();
    }
    hook_clock = nullptr;
}

bool post_reregister_hotkeys(std::uint32_t thread_id) {
    return PostThreadMessageW(thread_id, WM_REREGISTER_HOTKEYS, 0, 0) != 0;
}

std::optional<std::string> try_hotkey(const ParsedShortcut& shortcut) {
    // The low-level hook sees Print Screen before any registration does.
    if (shortcut.vk == kVkSnapshot) return std::nullopt;
    if (RegisterHotKey(nullptr, static_cast<int>(HOTKEY_ID_PROBE), shortcut.modifiers | kModNoRepeat, shortcut.vk)) {
        UnregisterHotKey(nullptr, static_cast<int>(HOTKEY_ID_PROBE));
        return std::nullopt;
    }
    const DWORD error = GetLastError();
    if (error == ERROR_HOTKEY_ALREADY_REGISTERED)
        return "\"" + shortcut.display + "\" is already in use by Windows or another application.";
    return "Could not register \"" + shortcut.display + "\" with Windows (error code: " + std::to_string(error) +
           ").";
}

}  // namespace pictorn::platform
