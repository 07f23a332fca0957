#pragma once
// The process environment and the operating system's error texts, and which
// path rules (separator, folders) the running system follows.
#include <optional>
#include <string>

namespace pictorn::platform {

// The variable's value, or nullopt when it is unset or not valid Unicode
// (invalid UTF-8 on POSIX, an unpaired UTF-16 surrogate on Windows).
// A variable that is set but empty gives the empty text.
std::optional<std::string> read_env(const char* name);

// The system's description of an error code followed by " (os error N)":
// errno codes on POSIX, GetLastError codes on Windows.
std::string os_error_text(int code);

enum class PathRules { windows, posix };

// The rules of the system this program was built for.
PathRules native_path_rules();

}  // namespace pictorn::platform
