#include <windows.h>

#include <algorithm>
#include <string>

#include "platform/environment.h"
#include "platform/files.h"
#include "utf8.h"

namespace pictorn::platform {

LocalTime local_time_now() {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    return {now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond};
}

std::string temp_folder() {
    wchar_t buffer[MAX_PATH + 2] = {};
    DWORD length = GetTempPathW(MAX_PATH + 1, buffer);
    if (length == 0 || length > MAX_PATH + 1) return ".";
    // "C:\Users\me\AppData\Local\Temp\" -> without the separator, but keep "C:\".
    while (length > 3 && (buffer[length - 1] == L'\\' || buffer[length - 1] == L'/')) --length;
    return *utf8::from_utf16(std::wstring_view(buffer, length), utf8::UnpairedSurrogate::replaced);
}

namespace {

// Up to one byte past the limit, so that a file grown since its size was read
// still counts as too large.
Result<std::string> read_up_to(HANDLE file, size_t expected, size_t limit) {
    std::string bytes(std::min(expected, limit) + 1, '\0');
    size_t filled = 0;
    while (filled <= limit) {
        if (filled == bytes.size()) bytes.resize(std::min(limit + 1, bytes.size() * 2));
        const size_t room = std::min<size_t>(bytes.size() - filled, 0x40000000);
        DWORD n = 0;
        if (!ReadFile(file, bytes.data() + filled, static_cast<DWORD>(room), &n, nullptr))
            return fail(os_error_text(static_cast<int>(GetLastError())));
        if (n == 0) break;
        filled += n;
    }
    if (filled > limit) return fail(kFileTooLarge);
    bytes.resize(filled);
    return bytes;
}

}  // namespace

Result<std::string> read_regular_file(const std::string& path, size_t limit) {
    if (has_nul(path)) return fail(os_error_text(ERROR_INVALID_NAME));
    const std::wstring wide = utf8::to_utf16<wchar_t>(path);
    // A folder does not open without backup semantics; a device or a pipe opens
    // but is no disk file.
    HANDLE file = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return fail(os_error_text(static_cast<int>(GetLastError())));
    Result<std::string> outcome = fail(kNotARegularFile);
    LARGE_INTEGER size{};
    if (GetFileType(file) == FILE_TYPE_DISK) {
        if (!GetFileSizeEx(file, &size)) {
            outcome = fail(os_error_text(static_cast<int>(GetLastError())));
        } else {
            outcome = static_cast<unsigned long long>(size.QuadPart) > limit
                          ? Result<std::string>(fail(kFileTooLarge))
                          : read_up_to(file, static_cast<size_t>(size.QuadPart), limit);
        }
    }
    CloseHandle(file);
    return outcome;
}

std::string nul_path_write_error() { return os_error_text(ERROR_INVALID_NAME); }

}  // namespace pictorn::platform
