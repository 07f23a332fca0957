#include "platform/shell_open.h"

#include <windows.h>
#include <shellapi.h>

#include <string>

namespace pictorn::platform {

bool open_path(const std::string& target) {
    int length = MultiByteToWideChar(CP_UTF8, 0, target.data(), static_cast<int>(target.size()),
                                     nullptr, 0);
    std::wstring wide(static_cast<size_t>(length), L'\0');
    if (length > 0)
        MultiByteToWideChar(CP_UTF8, 0, target.data(), static_cast<int>(target.size()),
                            wide.data(), length);
    HINSTANCE result =
        ShellExecuteW(nullptr, L"open", wide.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    return reinterpret_cast<INT_PTR>(result) > 32;
}

}  // namespace pictorn::platform
