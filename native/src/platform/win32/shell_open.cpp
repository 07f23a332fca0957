#include "platform/shell_open.h"

#include <windows.h>
#include <shellapi.h>

#include <string>

#include "utf8.h"

namespace pictorn::platform {

bool open_path(const std::string& target) {
    const std::wstring wide = utf8::to_utf16<wchar_t>(target);
    HINSTANCE result =
        ShellExecuteW(nullptr, L"open", wide.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    return reinterpret_cast<INT_PTR>(result) > 32;
}

}  // namespace pictorn::platform
