#include "platform/files.h"

#include <exception>
#include <filesystem>
#include <system_error>

namespace pictorn::platform {

namespace {

namespace fs = std::filesystem;

// UTF-8 text to a path of the system's own encoding (UTF-16 on Windows).
fs::path to_path(const std::string& path) {
    return fs::path(std::u8string(path.begin(), path.end()));
}

// A NUL would cut the text short at the system's door: such a path names nothing.
bool unusable(const std::string& path) { return path.empty() || has_nul(path); }

}  // namespace

bool path_exists(const std::string& path) {
    if (unusable(path)) return false;
    try {
        std::error_code error;
        return fs::exists(fs::symlink_status(to_path(path), error)) || fs::exists(to_path(path), error);
    } catch (const std::exception&) {
        return false;
    }
}

bool is_directory(const std::string& path) {
    if (unusable(path)) return false;
    try {
        std::error_code error;
        return fs::is_directory(to_path(path), error);
    } catch (const std::exception&) {
        return false;
    }
}

bool create_folders(const std::string& path) {
    if (unusable(path)) return false;
    try {
        std::error_code error;
        fs::create_directories(to_path(path), error);
        return fs::is_directory(to_path(path), error);
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace pictorn::platform
