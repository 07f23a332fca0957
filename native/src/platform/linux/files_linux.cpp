#include <glib.h>

#include <cerrno>
#include <ctime>

#include "platform/environment.h"
#include "platform/files.h"

namespace pictorn::platform {

LocalTime local_time_now() {
    std::time_t now = std::time(nullptr);
    std::tm parts{};
    localtime_r(&now, &parts);
    return {parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday,
            parts.tm_hour,        parts.tm_min,     parts.tm_sec};
}

std::string temp_folder() {
    std::string folder = g_get_tmp_dir();
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
}

std::string nul_path_write_error() { return os_error_text(EINVAL); }

}  // namespace pictorn::platform
