/*
 * Opens a target through the shell's "open" verb. One entry passes its text on as it is, while the
 * other first resolves a local path to its full form and requires that it exists. Both refuse an
 * embedded NUL, which would cut the target short at c_str().
 */
#include "platform/shell_open.h"

#include <windows.h>
#include <shellapi.h>

#include <string>

#include "platform/files.h"
#include "utf8.h"

namespace pictorn::platform {

namespace {

bool shell_open(const std::wstring& target) {
    HINSTANCE result = ShellExecuteW(nullptr, L"open", target.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    // A value above 32 means success; the HINSTANCE is not a real handle.
    return reinterpret_cast<INT_PTR>(result) > 32;
}

}  // namespace

bool open_path(const std::string& target) {
    if (has_nul(target)) return false;
    return shell_open(utf8::to_utf16<wchar_t>(target));
}

bool open_local_path(const std::string& path) {
    if (path.empty() || has_nul(path)) return false;
    // A full path starts with a drive or a server share, which the shell cannot
    // take for an address.
    const std::wstring wide = utf8::to_utf16<wchar_t>(path);
    // Without a buffer the call returns the size including the terminator; the second call returns
    // the length without it, so `length >= needed` means the path did not fit.
    const DWORD needed = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (needed == 0) return false;
    std::wstring full(needed, L'\0');
    const DWORD length = GetFullPathNameW(wide.c_str(), needed, full.data(), nullptr);
    if (length == 0 || length >= needed) return false;
    full.resize(length);
    if (GetFileAttributesW(full.c_str()) == INVALID_FILE_ATTRIBUTES) return false;
    return shell_open(full);
}

}  // namespace pictorn::platform
