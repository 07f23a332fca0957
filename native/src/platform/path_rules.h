#pragma once
// Path texts under the Windows or the POSIX rules, as pure functions, so that
// both rule sets are testable on every machine. Paths are UTF-8 texts.
#include <optional>
#include <string>
#include <string_view>

#include "platform/environment.h"

namespace pictorn::platform {

// Windows: a prefix (drive letter and colon, \\server\share, \\?\ or \\.\)
// followed by a root separator ("\" or "/"); the server and verbatim prefixes
// carry their root. POSIX: a leading "/".
bool is_absolute_path(std::string_view path, PathRules rules);

// The last component (trailing separators and "." components skipped); nullopt
// for a path that ends in "..", or has no component after its prefix and root.
std::optional<std::string> path_file_name(std::string_view path, PathRules rules);

// The text after the last dot of the file name; nullopt when the name has no dot
// or its only dot leads it (".profile"). "a." gives the empty text.
std::optional<std::string> path_extension(std::string_view path, PathRules rules);

// The path without its last component and the separators before it, the root
// kept; nullopt when nothing is left ("a.png", "/", "C:\").
std::optional<std::string> path_parent(std::string_view path, PathRules rules);

// folder + separator + name; the bare name for an empty folder.
std::string join_path(std::string_view folder, std::string_view name, PathRules rules);

}  // namespace pictorn::platform
