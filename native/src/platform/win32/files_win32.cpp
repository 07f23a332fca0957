#include <windows.h>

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

std::string nul_path_write_error() { return os_error_text(ERROR_INVALID_NAME); }

}  // namespace pictorn::platform
