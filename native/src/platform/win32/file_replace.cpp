#include "platform/file_replace.h"

#include <windows.h>

#include <atomic>

#include "platform/environment.h"
#include "utf8.h"

namespace pictorn::platform {
namespace {

Error error_of(DWORD code) { return fail(os_error_text(static_cast<int>(code))); }

std::wstring temporary_name(const std::wstring& path) {
    static std::atomic<unsigned> counter{0};
    return path + L".tmp-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
           std::to_wstring(counter++);
}

bool write_all(HANDLE file, std::string_view bytes) {
    while (!bytes.empty()) {
        const DWORD chunk = bytes.size() > 0x40000000 ? 0x40000000 : static_cast<DWORD>(bytes.size());
        DWORD written = 0;
        if (!WriteFile(file, bytes.data(), chunk, &written, nullptr)) return false;
        bytes.remove_prefix(written);
    }
    return true;
}

}  // namespace

Result<void> replace_file(const std::string& path, std::string_view bytes) {
    const std::wstring target = utf8::to_utf16<wchar_t>(path);

    // A read-only file or a folder in the target's place must be refused as an
    // in-place write would refuse it, whatever the rename might do.
    // Windows refuses to open a read-only file for writing whoever asks; say so
    // explicitly, since a compatibility layer may leave that to the host.
    const DWORD attributes = GetFileAttributesW(target.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) &&
        !(attributes & FILE_ATTRIBUTE_DIRECTORY))
        return error_of(ERROR_ACCESS_DENIED);
    HANDLE probe = CreateFileW(target.c_str(), GENERIC_WRITE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (probe != INVALID_HANDLE_VALUE) {
        CloseHandle(probe);
    } else {
        const DWORD code = GetLastError();
        if (code != ERROR_FILE_NOT_FOUND && code != ERROR_PATH_NOT_FOUND) return error_of(code);
    }

    const std::wstring temporary = temporary_name(target);
    HANDLE file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return error_of(GetLastError());
    if (!write_all(file, bytes) || !FlushFileBuffers(file)) {
        const DWORD code = GetLastError();
        CloseHandle(file);
        DeleteFileW(temporary.c_str());
        return error_of(code);
    }
    CloseHandle(file);
    if (!MoveFileExW(temporary.c_str(), target.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const DWORD code = GetLastError();
        DeleteFileW(temporary.c_str());
        return error_of(code);
    }
    return {};
}

}  // namespace pictorn::platform
