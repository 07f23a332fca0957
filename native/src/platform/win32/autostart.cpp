// The current user's Run value "pictorn" = "<exe>" --silent.
#include <windows.h>

#include <string>

#include "platform/autostart.h"
#include "platform/environment.h"

namespace pictorn::platform {

namespace {

constexpr const wchar_t* kRunKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr const wchar_t* kValueName = L"pictorn";

// Unpaired surrogates become U+FFFD, as the path is taken as text.
std::wstring as_text(std::wstring path) {
    for (size_t i = 0; i < path.size(); ++i) {
        wchar_t c = path[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < path.size() && path[i + 1] >= 0xDC00 &&
            path[i + 1] <= 0xDFFF) {
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            path[i] = 0xFFFD;
        }
    }
    return path;
}

Result<std::wstring> executable_path() {
    std::wstring path(MAX_PATH, L'\0');
    while (true) {
        SetLastError(ERROR_SUCCESS);
        DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return fail(os_error_text(static_cast<int>(GetLastError())));
        if (length < path.size() && GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
            path.resize(length);
            return as_text(std::move(path));
        }
        path.resize(path.size() * 2);
    }
}

}  // namespace

Result<void> write_autostart_entry() {
    auto exe = executable_path();
    if (!exe) return fail(exe.error());
    std::wstring data = L"\"" + *exe + L"\" --silent";

    HKEY key = nullptr;
    LSTATUS opened = RegOpenKeyExW(HKEY_CURRENT_USER, kRunKey, 0, KEY_WRITE, &key);
    if (opened != ERROR_SUCCESS)
        return fail("Failed to open Run registry key: " + os_error_text(static_cast<int>(opened)));
    DWORD size = static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t));
    LSTATUS set = RegSetValueExW(key, kValueName, 0, REG_SZ,
                                 reinterpret_cast<const BYTE*>(data.c_str()), size);
    RegCloseKey(key);
    if (set != ERROR_SUCCESS)
        return fail("Failed to set Run registry value: " + os_error_text(static_cast<int>(set)));
    return {};
}

void remove_autostart_entry() {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kRunKey, 0, KEY_WRITE, &key) != ERROR_SUCCESS) return;
    RegDeleteValueW(key, kValueName);
    RegCloseKey(key);
}

}  // namespace pictorn::platform
