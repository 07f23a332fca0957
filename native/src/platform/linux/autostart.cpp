// XDG autostart: $XDG_CONFIG_HOME/autostart/pictorn.desktop (else ~/.config/...).
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/autostart.h"

namespace pictorn::platform {

namespace {

std::string os_error(int code) { return std::string(std::strerror(code)) + " (os error " + std::to_string(code) + ")"; }

std::string autostart_folder() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config && config[0] == '/') return std::string(config) + "/autostart";
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : ".") + "/.config/autostart";
}

Result<std::string> executable_path() {
    std::string path(4096, '\0');
    while (true) {
        ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
        if (length < 0) return fail(os_error(errno));
        if (static_cast<size_t>(length) < path.size()) {
            path.resize(static_cast<size_t>(length));
            return path;
        }
        path.resize(path.size() * 2);
    }
}

// The Exec key's quoting inside a desktop-entry string value.
std::string exec_quoted(const std::string& path) {
    std::string quoted = "\"";
    for (char c : path) {
        switch (c) {
            case '"': case '`': case '$': quoted += "\\\\"; quoted += c; break;
            case '\\': quoted += "\\\\\\\\"; break;
            case '%': quoted += "%%"; break;
            case '\n': quoted += "\\n"; break;
            case '\t': quoted += "\\t"; break;
            case '\r': quoted += "\\r"; break;
            default: quoted += c;
        }
    }
    return quoted + "\"";
}

int make_folders(const std::string& folder) {
    for (size_t at = 1; at <= folder.size(); ++at) {
        if (at != folder.size() && folder[at] != '/') continue;
        std::string part = folder.substr(0, at);
        if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return errno;
    }
    return 0;
}

}  // namespace

Result<void> write_autostart_entry() {
    auto exe = executable_path();
    if (!exe) return fail(exe.error());
    std::string folder = autostart_folder();
    if (int code = make_folders(folder)) return fail("Failed to open autostart folder: " + os_error(code));

    std::string entry =
        "[Desktop Entry]\n"
        "Type=Application\n"
        "Name=pictorn\n"
        "Comment=Screenshot utility in the tray\n"
        "Exec=" + exec_quoted(*exe) + " --silent\n"
        "Icon=pictorn\n"
        "Terminal=false\n"
        "X-GNOME-Autostart-enabled=true\n";
    // Written beside and renamed over, so the entry is never half-written.
    std::string file = folder + "/pictorn.desktop";
    std::string staging = file + ".tmp" + std::to_string(getpid());
    FILE* out = std::fopen(staging.c_str(), "wb");
    if (!out) return fail("Failed to write autostart entry: " + os_error(errno));
    bool written = std::fwrite(entry.data(), 1, entry.size(), out) == entry.size();
    int code = written ? 0 : errno;
    if (std::fclose(out) != 0 && written) {
        written = false;
        code = errno;
    }
    if (!written || std::rename(staging.c_str(), file.c_str()) != 0) {
        if (written) code = errno;
        std::remove(staging.c_str());
        return fail("Failed to write autostart entry: " + os_error(code));
    }
    return {};
}

void remove_autostart_entry() {
    std::string file = autostart_folder() + "/pictorn.desktop";
    std::remove(file.c_str());
}

}  // namespace pictorn::platform
