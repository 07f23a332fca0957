// Global shortcuts on Windows: a low-level keyboard hook and RegisterHotKey
// registrations of the same combinations, both owned by the hook thread.
#include <windows.h>

#include <iostream>
#include <mutex>
#include <vector>

#include "platform/environment.h"
#include "platform/hotkey_registry.h"
#include "platform/hotkeys.h"

namespace pictorn::platform {
namespace {

// Thread message telling the hook thread to register its hot keys again.
constexpr UINT WM_REREGISTER_HOTKEYS = WM_USER + 100;

// The hook procedure runs on the hook thread, which sets its owner's calls here.
thread_local const HotkeyThreadCalls* hook_calls = nullptr;

bool pressed(int vk) { return GetAsyncKeyState(vk) < 0; }

// What was not registered is not held, so giving back the held ids is all.
void unregister_all() {
    for (const HotkeyRegistration& held : held_hotkeys().registrations)
        UnregisterHotKey(nullptr, static_cast<int>(held.id));
    held_hotkeys().registrations.clear();
}

// Registration mutex before asking for the wanted hot keys.
void register_hotkeys(const HotkeyThreadCalls& calls) {
    std::lock_guard registering(held_hotkeys().mutex);
    unregister_all();
    for (const HotkeyRegistration& wanted : calls.wanted()) {
        const KeyCombination& keys = wanted.keys;
        if (RegisterHotKey(nullptr, static_cast<int>(wanted.id), keys.modifiers | MOD_NOREPEAT, keys.vk))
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
    if (hook_calls) {
        if (auto id = hook_calls->match(key)) {
            hook_calls->pressed(*id);
            return 1;  // swallowed, whether or not the debounce let it through
        }
    }
    return CallNextHookEx(nullptr, code, message, data);
}

}  // namespace

void hotkey_listener_thread(RunningFlag running, HookThreadId thread_id, HotkeyThreadCalls calls) {
    hook_calls = &calls;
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
    register_hotkeys(calls);

    while (running->load() && GetMessageW(&msg, nullptr, 0, 0) > 0) {
        if (msg.message == WM_HOTKEY) {
            calls.pressed(static_cast<std::uint32_t>(msg.wParam));
        } else if (msg.message == WM_REREGISTER_HOTKEYS) {
            register_hotkeys(calls);
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }

    if (hook) UnhookWindowsHookEx(hook);
    {
        std::lock_guard registering(held_hotkeys().mutex);
        unregister_all();
    }
    hook_calls = nullptr;
}

bool post_reregister_hotkeys(std::uint32_t thread_id) {
    return PostThreadMessageW(thread_id, WM_REREGISTER_HOTKEYS, 0, 0) != 0;
}

// The low-level hook takes every bound key, registered or not: nothing to retry.
bool retry_refused_hotkeys(std::uint32_t) { return true; }

std::optional<std::string> try_hotkey(const KeyCombination& keys, const std::string& display) {
    if (RegisterHotKey(nullptr, static_cast<int>(kTrialHotkeyId), keys.modifiers | MOD_NOREPEAT, keys.vk)) {
        UnregisterHotKey(nullptr, static_cast<int>(kTrialHotkeyId));
        return std::nullopt;
    }
    const DWORD error = GetLastError();
    if (error == ERROR_HOTKEY_ALREADY_REGISTERED)
        return "\"" + display + "\" is already in use by Windows or another application.";
    return "Could not register \"" + display + "\" with Windows (error code: " + std::to_string(error) +
           ").";
}

}  // namespace pictorn::platform
