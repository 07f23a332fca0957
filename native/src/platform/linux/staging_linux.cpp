#include "platform/staging.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include "platform/environment.h"
#include "platform/files.h"

namespace pictorn::platform {

namespace {

std::optional<std::string> absolute_variable(const char* name) {
    std::optional<std::string> value = read_env(name);
    if (!value || value->empty() || (*value)[0] != '/') return std::nullopt;
    return value;
}

bool is_folder(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::optional<std::string> private_base() {
    if (auto runtime = absolute_variable("XDG_RUNTIME_DIR"); runtime && is_folder(*runtime)) return runtime;
    if (auto cache = absolute_variable("XDG_CACHE_HOME")) return cache;
    if (auto home = absolute_variable("HOME")) return *home + (home->back() == '/' ? ".cache" : "/.cache");
    return std::nullopt;
}

// mkdir -p with mode 0700 for every folder it makes.
void make_folders(const std::string& path) {
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        (void)::mkdir(path.substr(0, slash).c_str(), 0700);
        if (slash == std::string::npos) break;
    }
}

Error refused(const std::string& folder, const char* reason) {
    return fail("Refusing the staging folder \"" + folder + "\": " + reason);
}

// The folder exists, is a real folder of this user and nobody else may enter it.
Result<void> ensure_private_folder(const std::string& folder) {
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return fail(os_error_text(errno));
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        const int code = errno;
        struct stat link {};
        if (::lstat(folder.c_str(), &link) == 0 && S_ISLNK(link.st_mode))
            return refused(folder, "it is a symbolic link");
        if (code == ENOTDIR) return refused(folder, "it is not a folder");
        return fail(os_error_text(code));
    }
    struct stat info {};
    Result<void> outcome;
    if (::fstat(fd, &info) != 0) {
        outcome = fail(os_error_text(errno));
    } else if (info.st_uid != ::geteuid()) {
        outcome = refused(folder, "it belongs to another user");
    } else if ((info.st_mode & 077) != 0 && ::fchmod(fd, 0700) != 0) {
        outcome = fail(os_error_text(errno));
    }
    ::close(fd);
    return outcome;
}

// Another user's entry (left while the folder was open to all), or a file that
// has other names too, is never written through: it is not ours to empty, so it
// makes way for a new file, which the folder, ours, allows. Opened without
// truncating; the caller checks the file first. -1 with errno on failure.
int open_own_file(int folder_fd, const std::string& name) {
    constexpr int kFlags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    struct stat entry {};
    if (::fstatat(folder_fd, name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(entry.st_mode) &&
        (entry.st_uid != ::geteuid() || (S_ISREG(entry.st_mode) && entry.st_nlink > 1))) {
        if (::unlinkat(folder_fd, name.c_str(), 0) != 0 && errno != ENOENT) return -1;
        return ::openat(folder_fd, name.c_str(), kFlags | O_EXCL, 0600);
    }
    return ::openat(folder_fd, name.c_str(), kFlags, 0600);
}

}  // namespace

Result<std::string> staging_folder(std::string_view subfolder) {
    const std::optional<std::string> base = private_base();
    if (!base) return fail("No private folder for staged copies: XDG_RUNTIME_DIR, XDG_CACHE_HOME and HOME are unset");
    make_folders(*base);
    std::string folder = *base + (base->back() == '/' ? "pictorn" : "/pictorn");
    if (Result<void> made = ensure_private_folder(folder); !made) return fail(made.error());
    if (subfolder.empty()) return folder;
    folder += "/" + std::string(subfolder);
    if (Result<void> made = ensure_private_folder(folder); !made) return fail(made.error());
    return folder;
}

Result<void> write_staged_file(const std::string& path, std::string_view bytes) {
    if (has_nul(path)) return fail(os_error_text(EINVAL));
    const auto slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const int folder_fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder_fd < 0) return fail(os_error_text(errno));
    const int fd = open_own_file(folder_fd, name);
    const int open_error = errno;
    ::close(folder_fd);
    if (fd < 0) return fail(os_error_text(open_error));
    struct stat info {};
    int code = 0;
    if (::fstat(fd, &info) != 0) {
        code = errno;
    } else if (!S_ISREG(info.st_mode)) {
        code = EINVAL;  // only ever a plain file here
    } else if (info.st_uid != ::geteuid()) {
        code = EPERM;
    } else if ((info.st_mode & 07777) != 0600 && ::fchmod(fd, 0600) != 0) {
        code = errno;
    } else if (::ftruncate(fd, 0) != 0) {
        code = errno;
    }
    while (code == 0 && !bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno != EINTR) code = errno;
            continue;
        }
        bytes.remove_prefix(static_cast<size_t>(written));
    }
    if (::close(fd) != 0 && code == 0) code = errno;
    if (code != 0) return fail(os_error_text(code));
    return {};
}

}  // namespace pictorn::platform
