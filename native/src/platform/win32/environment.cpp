/*
 * Reads environment variables and turns system error codes into text, using the wide Win32 calls
 * and converting their results to UTF-8. Both go through one strict conversion that yields nothing
 * for malformed UTF-16: the variable reader passes this on as nullopt, while the error text falls
 * back to a fixed sentence.
 */
#include "platform/environment.h"

#include <windows.h>

#include <string_view>

#include "utf8.h"

namespace pictorn::platform {
namespace {

// An unpaired surrogate makes the text invalid.
std::optional<std::string> narrow_strict(std::wstring_view wide) {
    return utf8::from_utf16(wide, utf8::UnpairedSurrogate::invalid);
}

}  // namespace

std::optional<std::string> read_env(const char* name) {
    const std::wstring wide_name = utf8::to_utf16<wchar_t>(name);
    std::wstring value(128, L'\0');
    for (;;) {
        // A successful call need not reset the last error, so a stale ERROR_ENVVAR_NOT_FOUND could
        // otherwise make an empty variable look unset.
        SetLastError(ERROR_SUCCESS);
        const DWORD length = GetEnvironmentVariableW(wide_name.c_str(), value.data(),
                                                     static_cast<DWORD>(value.size()));
        if (length == 0) {
            // 0 is both "unset" and "set but empty"; the last error tells them apart.
            if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
            return std::string();
        }
        // On success the length excludes the terminator. A value of 127 characters returns 127 and
        // fits; one of 128 returns 129, so the buffer grows to 129 and the loop asks again.
        if (length < value.size()) {
            value.resize(length);
            return narrow_strict(value);
        }
        value.resize(length);  // too small: length includes the terminator
    }
}

std::string os_error_text(int code) {
    wchar_t buffer[2048];
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                       static_cast<DWORD>(code), 0, buffer, 2048, nullptr);
    std::string text;
    if (length == 0) {
        text = "OS Error " + std::to_string(code) + " (FormatMessageW() returned error " +
               std::to_string(GetLastError()) + ")";
    } else if (auto narrow = narrow_strict(std::wstring_view(buffer, length))) {
        text = std::move(*narrow);
        // FormatMessageW ends its texts with a line break.
        while (!text.empty() && (text.back() == '\r' || text.back() == '\n' ||
                                 text.back() == ' ' || text.back() == '\t'))
            text.pop_back();
    } else {
        text = "OS Error " + std::to_string(code) + " (FormatMessageW() returned invalid UTF-16)";
    }
    return text + " (os error " + std::to_string(code) + ")";
}

PathRules native_path_rules() { return PathRules::windows; }

}  // namespace pictorn::platform
