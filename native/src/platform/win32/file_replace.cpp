#include "platform/file_replace.h"

#include <windows.h>


#include "platform/environment.h"
#include "platform/files.h"
#include "utf8.h"

namespace pictorn::platform {
namespace {

Error error_of(DWORD code) { return fail(os_error_text(static_cast<int>(code))); }

std::wstring folder_of(const std::wstring& path) {
    const auto separator = path.find_last_of(L"\\/");
    if (separator == std::wstring::npos) return L".";
    if (separator == 0 || (separator == 2 && path[1] == L':')) return path.substr(0, separator + 1);
    return path.substr(0, separator);
}

std::wstring child_of(const std::wstring& folder, const std::wstring& name) {
    if (!folder.empty() && (folder.back() == L'\\' || folder.back() == L'/')) return folder + name;
    return folder + L"\\" + name;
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

// Create or truncate, then write: what a plain write does.
Result<void> write_in_place(const std::wstring& target, std::string_view bytes) {
    HANDLE file = CreateFileW(target.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return error_of(GetLastError());
    const bool disk = GetFileType(file) == FILE_TYPE_DISK;
    if ((disk && !SetEndOfFile(file)) || !write_all(file, bytes)) {
        const DWORD code = GetLastError();
        CloseHandle(file);
        return error_of(code);
    }
    CloseHandle(file);
    return {};
}

bool process_has_ended(unsigned long pid) {
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
    if (process == nullptr) return GetLastError() == ERROR_INVALID_PARAMETER;
    DWORD code = 0;
    const bool ended = GetExitCodeProcess(process, &code) && code != STILL_ACTIVE;
    CloseHandle(process);
    return ended;
}

// A temporary of a process that no longer runs can never be moved into place.
void remove_stale_temporaries(const std::wstring& folder) {
    WIN32_FIND_DATAW found{};
    HANDLE search = FindFirstFileW(child_of(folder, L".pictorn-*.tmp").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    const unsigned long self = GetCurrentProcessId();
    do {
        if (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) continue;
        auto name = utf8::from_utf16(std::wstring_view(found.cFileName), utf8::UnpairedSurrogate::invalid);
        if (!name) continue;
        const std::optional<unsigned long> owner = replacement_temporary_owner(*name);
        if (!owner || *owner == self || !process_has_ended(*owner)) continue;
        DeleteFileW(child_of(folder, found.cFileName).c_str());
    } while (FindNextFileW(search, &found));
    FindClose(search);
}

HANDLE create_temporary(const std::wstring& folder, std::wstring& name) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = child_of(folder, utf8::to_utf16<wchar_t>(random_replacement_temporary_name(GetCurrentProcessId())));
        HANDLE file = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS) return file;
    }
    SetLastError(ERROR_FILE_EXISTS);
    return INVALID_HANDLE_VALUE;
}

}  // namespace

Result<void> replace_file(const std::string& path, std::string_view bytes) {
    if (has_nul(path)) return error_of(ERROR_INVALID_NAME);
    const std::wstring target = utf8::to_utf16<wchar_t>(path);

    // A read-only file or a folder in the target's place must be refused as an
    // in-place write would refuse it, whatever the rename might do.
    // Windows refuses to open a read-only file for writing whoever asks; say so
    // explicitly, since a compatibility layer may leave that to the host.
    const DWORD attributes = GetFileAttributesW(target.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) &&
        !(attributes & FILE_ATTRIBUTE_DIRECTORY))
        return error_of(ERROR_ACCESS_DENIED);
    bool exists = false;
    HANDLE probe = CreateFileW(target.c_str(), GENERIC_WRITE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (probe != INVALID_HANDLE_VALUE) {
        const bool disk = GetFileType(probe) == FILE_TYPE_DISK;
        CloseHandle(probe);
        // A device or a pipe is written in place; a move would put a file there.
        if (!disk) return write_in_place(target, bytes);
        exists = true;
    } else {
        const DWORD code = GetLastError();
        if (code != ERROR_FILE_NOT_FOUND && code != ERROR_PATH_NOT_FOUND) return error_of(code);
    }

    const std::wstring folder = folder_of(target);
    remove_stale_temporaries(folder);
    std::wstring temporary;
    HANDLE file = create_temporary(folder, temporary);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        // A folder that takes no new files may still hold a writable target.
        if (code == ERROR_ACCESS_DENIED) return write_in_place(target, bytes);
        return error_of(code);
    }
    if (!write_all(file, bytes) || !FlushFileBuffers(file)) {
        const DWORD code = GetLastError();
        CloseHandle(file);
        DeleteFileW(temporary.c_str());
        return error_of(code);
    }
    CloseHandle(file);
    // The replaced file's attributes (hidden, archive, ...) stay with its name.
    if (exists && attributes != INVALID_FILE_ATTRIBUTES)
        (void)SetFileAttributesW(temporary.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
    if (!MoveFileExW(temporary.c_str(), target.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const DWORD code = GetLastError();
        DeleteFileW(temporary.c_str());
        return error_of(code);
    }
    return {};
}

}  // namespace pictorn::platform
