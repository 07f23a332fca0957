#include "platform/file_replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>

#include "platform/environment.h"

namespace pictorn::platform {
namespace {

Error last_error() { return fail(os_error_text(errno)); }

std::string folder_of(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string temporary_name(const std::string& path) {
    static std::atomic<unsigned> counter{0};
    return path + ".tmp-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
}

bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(written));
    }
    return true;
}

// A symbolic link keeps pointing at the file: the file it names is replaced.
std::string replacement_target(const std::string& path) {
    struct stat link {};
    if (::lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return path;
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr) return path;  // dangling: replace the link itself
    std::string target(resolved);
    std::free(resolved);
    return target;
}

}  // namespace

Result<void> replace_file(const std::string& requested_path, std::string_view bytes) {
    const std::string path = replacement_target(requested_path);
    // A rename would replace a read-only file or fail differently for a folder;
    // asking for write access first keeps the refusal an in-place write gives.
    mode_t mode = 0666;
    bool keep_mode = false;
    const int probe = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (probe >= 0) {
        struct stat info {};
        if (::fstat(probe, &info) == 0) {
            mode = info.st_mode & 07777;
            keep_mode = true;
        }
        ::close(probe);
    } else if (errno != ENOENT) {
        return last_error();
    }

    const std::string temporary = temporary_name(path);
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return last_error();
    if ((keep_mode && ::fchmod(fd, mode) != 0) || !write_all(fd, bytes) || ::fsync(fd) != 0) {
        const int code = errno;
        ::close(fd);
        ::unlink(temporary.c_str());
        return fail(os_error_text(code));
    }
    if (::close(fd) != 0) {
        const int code = errno;
        ::unlink(temporary.c_str());
        return fail(os_error_text(code));
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        const int code = errno;
        ::unlink(temporary.c_str());
        return fail(os_error_text(code));
    }
    // Make the rename itself durable; a failure here changes nothing for the caller.
    const int folder = ::open(folder_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return {};
}

}  // namespace pictorn::platform
