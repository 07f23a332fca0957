#include "platform/file_replace.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/environment.h"
#include "platform/files.h"
#include "platform/path_rules.h"

namespace pictorn::platform {
namespace {

Error error_of(int code) { return fail(os_error_text(code)); }

std::string folder_of(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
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

// The kernel's protected_symlinks rule: a link in a folder that is sticky and
// open to all is followed only by its owner, or when it belongs to the folder's
// owner. Applied whatever the sysctl says, since the replacement's rename never
// passes through the kernel's check.
bool may_follow(const struct stat& link, const std::string& folder) {
    if (link.st_uid == ::geteuid()) return true;
    struct stat parent {};
    if (::stat(folder.c_str(), &parent) != 0) return false;
    const bool shared = (parent.st_mode & (S_ISVTX | S_IWOTH)) == (S_ISVTX | S_IWOTH);
    return !shared || parent.st_uid == link.st_uid;
}

Result<std::string> link_text(const std::string& path) {
    std::string text(256, '\0');
    for (;;) {
        const ssize_t length = ::readlink(path.c_str(), text.data(), text.size());
        if (length < 0) return error_of(errno);
        if (static_cast<size_t>(length) < text.size()) {
            text.resize(static_cast<size_t>(length));
            return text;
        }
        text.resize(text.size() * 2);
    }
}

struct Target {
    std::string path;
    bool dangling_link = false;  // the requested path is a link that names nothing
};

// A symbolic link keeps pointing at the file: the file it names is replaced,
// hop by hop where a plain open would follow each link. A dangling link is
// replaced itself.
Result<Target> replacement_target(const std::string& path) {
    constexpr int kMaxLinks = 40;  // as the kernel allows
    std::string current = path;
    for (int hop = 0; hop <= kMaxLinks; ++hop) {
        struct stat entry {};
        if (::lstat(current.c_str(), &entry) != 0) return Target{path, hop > 0};
        if (!S_ISLNK(entry.st_mode)) return Target{current};
        const std::string folder = folder_of(current);
        if (!may_follow(entry, folder)) return error_of(EACCES);
        Result<std::string> text = link_text(current);
        if (!text) return fail(text.error());
        current = is_absolute_path(*text, PathRules::posix) ? *text : join_path(folder, *text, PathRules::posix);
    }
    return error_of(ELOOP);
}

// Create or truncate, then write: what a plain write does. Opened without
// blocking, so a FIFO nobody reads refuses at once instead of hanging the caller.
// The path is a link's resolved end: a link that appeared there since is refused.
Result<void> write_in_place(const std::string& path, std::string_view bytes) {
    const int fd =
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0) return error_of(errno);
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) (void)::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    struct stat info {};
    const bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    if (!write_all(fd, bytes) || (regular && ::fsync(fd) != 0)) {
        const int code = errno;
        ::close(fd);
        return error_of(code);
    }
    if (::close(fd) != 0) return error_of(errno);
    return {};
}

// A temporary of a process that no longer runs can never be renamed into place.
// Those of running processes (this one included) may be in the middle of a save.
void remove_stale_temporaries(const std::string& folder) {
    DIR* listing = ::opendir(folder.c_str());
    if (listing == nullptr) return;
    const unsigned long self = static_cast<unsigned long>(::getpid());
    while (const dirent* entry = ::readdir(listing)) {
        const std::optional<unsigned long> owner = replacement_temporary_owner(entry->d_name);
        if (!owner || *owner == self) continue;
        if (::kill(static_cast<pid_t>(*owner), 0) == 0 || errno != ESRCH) continue;
        struct stat info {};
        if (::fstatat(::dirfd(listing), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(info.st_mode))
            continue;
        (void)::unlinkat(::dirfd(listing), entry->d_name, 0);
    }
    ::closedir(listing);
}

// A new, empty temporary in the folder, created as a new file would be (0666
// less the umask); -1 with errno on failure.
int create_temporary(const std::string& folder, std::string& name) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = folder + "/" + random_replacement_temporary_name(static_cast<unsigned long>(::getpid()));
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

bool folder_refuses_new_files(int code) { return code == EACCES || code == EPERM || code == EROFS; }

}  // namespace

Result<void> replace_file(const std::string& requested_path, std::string_view bytes) {
    if (has_nul(requested_path)) return error_of(EINVAL);
    const Result<Target> target = replacement_target(requested_path);
    if (!target) return fail(target.error());
    const std::string& path = target->path;

    struct stat existing {};
    const bool exists = !target->dangling_link && ::lstat(path.c_str(), &existing) == 0;
    // Devices, FIFOs and folders are written (or refused) in place; a rename
    // would put a regular file where they were.
    if (exists && !S_ISREG(existing.st_mode)) return write_in_place(path, bytes);
    if (exists) {
        // A rename would replace a read-only file; asking for write access first
        // keeps the refusal an in-place write gives.
        const int probe = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
        if (probe < 0) return error_of(errno);
        ::close(probe);
    }

    const std::string folder = folder_of(path);
    remove_stale_temporaries(folder);
    std::string temporary;
    const int fd = create_temporary(folder, temporary);
    if (fd < 0) {
        // A folder that takes no new files may still hold a writable target.
        if (folder_refuses_new_files(errno) && !target->dangling_link) return write_in_place(path, bytes);
        return error_of(errno);
    }
    if (exists) {
        // The replacement keeps the file's owner and group, or the file is written
        // in place: another user's file must stay theirs.
        if ((existing.st_uid != ::geteuid() || existing.st_gid != ::getegid()) &&
            ::fchown(fd, existing.st_uid, existing.st_gid) != 0) {
            ::close(fd);
            ::unlink(temporary.c_str());
            return write_in_place(path, bytes);
        }
        (void)::fchmod(fd, existing.st_mode & 07777);
    }
    if (!write_all(fd, bytes) || ::fsync(fd) != 0) {
        const int code = errno;
        ::close(fd);
        ::unlink(temporary.c_str());
        return error_of(code);
    }
    if (::close(fd) != 0) {
        const int code = errno;
        ::unlink(temporary.c_str());
        return error_of(code);
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        const int code = errno;
        ::unlink(temporary.c_str());
        // A sticky folder lets nobody but the owner replace a file.
        if (exists && folder_refuses_new_files(code)) return write_in_place(path, bytes);
        return error_of(code);
    }
    // Make the rename itself durable; a failure here changes nothing for the caller.
    const int folder_fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder_fd >= 0) {
        ::fsync(folder_fd);
        ::close(folder_fd);
    }
    return {};
}

}  // namespace pictorn::platform
