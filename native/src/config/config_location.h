#pragma once
// Where config.json lives and which folder automatic saves default to. Both the
// Windows rule and the POSIX rule are plain functions of an environment lookup,
// so each can be checked on any machine; the platform tells which one applies.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/environment.h"

namespace pictorn {

// nullopt when the variable is unset or not valid Unicode.
using EnvLookup = std::function<std::optional<std::string>(const char* name)>;

struct ConfigEnvironment {
    EnvLookup read_env;
    platform::PathRules rules = platform::PathRules::posix;

    // The running process: its environment and its system's rules.
    static ConfigEnvironment of_process();
};

struct ConfigLocation {
    std::string folder;  // the "pictorn-app" folder
    std::string file;    // config.json inside it
};

// Windows: %APPDATA%\pictorn-app, else %USERPROFILE%\.pictorn\pictorn-app, else
// .\.pictorn\pictorn-app; an APPDATA that is set but empty still counts.
ConfigLocation windows_config_location(const EnvLookup& env);
// %USERPROFILE% (or ".") followed by "\Desktop\pictorn", by plain concatenation.
std::string windows_default_desktop_folder(const EnvLookup& env);
// One "\" between the parts unless the left part is empty, ends in "\" or "/",
// or is a bare drive such as "C:".
std::string windows_join_path(std::string_view left, std::string_view right);

// POSIX: $XDG_CONFIG_HOME/pictorn-app when that is an absolute path, else
// $HOME/.config/pictorn-app ("." without HOME).
ConfigLocation posix_config_location(const EnvLookup& env);
// $HOME (or ".") followed by "/Desktop/pictorn".
std::string posix_default_desktop_folder(const EnvLookup& env);
// One "/" between the parts unless the left part is empty or ends in "/".
std::string posix_join_path(std::string_view left, std::string_view right);

ConfigLocation config_location(const ConfigEnvironment& env);
std::string default_desktop_folder(const ConfigEnvironment& env);

}  // namespace pictorn
