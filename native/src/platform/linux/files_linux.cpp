#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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

namespace {

// Up to one byte past the limit, so that a file grown since it was looked at
// still counts as too large.
Result<std::string> read_up_to(int fd, size_t expected, size_t limit) {
    std::string bytes(std::min(expected, limit) + 1, '\0');
    size_t filled = 0;
    while (filled <= limit) {
        if (filled == bytes.size()) bytes.resize(std::min(limit + 1, bytes.size() * 2));
        const ssize_t n = ::read(fd, bytes.data() + filled, bytes.size() - filled);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fail(os_error_text(errno));
        if (n == 0) break;
        filled += static_cast<size_t>(n);
    }
    if (filled > limit) return fail(kFileTooLarge);
    bytes.resize(filled);
    return bytes;
}

}  // namespace

Result<std::string> read_regular_file(const std::string& path, size_t limit) {
    if (has_nul(path)) return fail(os_error_text(EINVAL));
    // Looked at before opening: opening a device may already do something.
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return fail(os_error_text(errno));
    if (!S_ISREG(info.st_mode)) return fail(kNotARegularFile);
    // Without blocking, in case a FIFO took the file's place since.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return fail(os_error_text(errno));
    Result<std::string> outcome = fail(kNotARegularFile);
    if (::fstat(fd, &info) != 0) {
        outcome = fail(os_error_text(errno));
    } else if (S_ISREG(info.st_mode)) {
        outcome = static_cast<unsigned long long>(info.st_size) > limit
                      ? Result<std::string>(fail(kFileTooLarge))
                      : read_up_to(fd, static_cast<size_t>(info.st_size), limit);
    }
    ::close(fd);
    return outcome;
}

std::string nul_path_write_error() { return os_error_text(EINVAL); }

}  // namespace pictorn::platform
