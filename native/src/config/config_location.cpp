#include "config/config_location.h"

namespace pictorn {
namespace {

constexpr const char* kAppFolder = "pictorn-app";
constexpr const char* kFileName = "config.json";

bool is_bare_drive(std::string_view path) {
    if (path.size() != 2 || path[1] != ':') return false;
    const char letter = path[0];
    return (letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z');
}

}  // namespace

ConfigEnvironment ConfigEnvironment::of_process() {
    return ConfigEnvironment{[](const char* name) { return platform::read_env(name); },
                             platform::native_path_rules()};
}

std::string windows_join_path(std::string_view left, std::string_view right) {
    std::string joined(left);
    const bool needs_separator = !left.empty() && left.back() != '\\' && left.back() != '/' &&
                                 !is_bare_drive(left);
    if (needs_separator) joined += '\\';
    joined += right;
    return joined;
}

ConfigLocation windows_config_location(const EnvLookup& env) {
    std::string base;
    if (auto appdata = env("APPDATA")) {
        base = std::move(*appdata);
    } else {
        base = windows_join_path(env("USERPROFILE").value_or("."), ".pictorn");
    }
    std::string folder = windows_join_path(base, kAppFolder);
    std::string file = windows_join_path(folder, kFileName);
    return ConfigLocation{std::move(folder), std::move(file)};
}

std::string windows_default_desktop_folder(const EnvLookup& env) {
    return env("USERPROFILE").value_or(".") + "\\Desktop\\pictorn";
}

std::string posix_join_path(std::string_view left, std::string_view right) {
    std::string joined(left);
    if (!left.empty() && left.back() != '/') joined += '/';
    joined += right;
    return joined;
}

ConfigLocation posix_config_location(const EnvLookup& env) {
    // XDG: an empty or relative XDG_CONFIG_HOME is to be ignored.
    std::string base;
    auto xdg = env("XDG_CONFIG_HOME");
    if (xdg && !xdg->empty() && xdg->front() == '/') {
        base = std::move(*xdg);
    } else {
        base = posix_join_path(env("HOME").value_or("."), ".config");
    }
    std::string folder = posix_join_path(base, kAppFolder);
    std::string file = posix_join_path(folder, kFileName);
    return ConfigLocation{std::move(folder), std::move(file)};
}

std::string posix_default_desktop_folder(const EnvLookup& env) {
    return env("HOME").value_or(".") + "/Desktop/pictorn";
}

ConfigLocation config_location(const ConfigEnvironment& env) {
    return env.rules == platform::PathRules::windows ? windows_config_location(env.read_env)
                                                     : posix_config_location(env.read_env);
}

std::string default_desktop_folder(const ConfigEnvironment& env) {
    return env.rules == platform::PathRules::windows
               ? windows_default_desktop_folder(env.read_env)
               : posix_default_desktop_folder(env.read_env);
}

}  // namespace pictorn
