#include "platform/path_rules.h"

#include <vector>

namespace pictorn::platform {

namespace {

bool is_separator(char c, PathRules rules) {
    return c == '/' || (rules == PathRules::windows && c == '\\');
}

bool is_drive_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

struct Split {
    size_t prefix_end = 0;  // where the prefix (drive, server and share, verbatim) ends
    bool rooted = false;    // a root separator follows the prefix, or the prefix implies one
    size_t body = 0;        // where the components start
};

// End of the component starting at `from` (the next separator or the end).
size_t component_end(std::string_view path, size_t from, PathRules rules) {
    while (from < path.size() && !is_separator(path[from], rules)) ++from;
    return from;
}

Split split_root(std::string_view path, PathRules rules) {
    Split split;
    if (rules == PathRules::posix) {
        split.rooted = !path.empty() && path[0] == '/';
    } else if (path.size() >= 4 && path.substr(0, 4) == "\\\\?\\") {
        // \\?\UNC\server\share, \\?\C:, \\?\anything: the prefix implies a root.
        size_t end = component_end(path, 4, rules);
        if (path.substr(4, end - 4) == "UNC") {
            end = component_end(path, std::min(end + 1, path.size()), rules);
            end = component_end(path, std::min(end + 1, path.size()), rules);
        }
        split.prefix_end = end;
        split.rooted = true;
    } else if (path.size() >= 4 && is_separator(path[0], rules) && is_separator(path[1], rules) &&
               path[2] == '.' && is_separator(path[3], rules)) {
        split.prefix_end = component_end(path, 4, rules);
        split.rooted = true;
    } else if (path.size() >= 3 && is_separator(path[0], rules) && is_separator(path[1], rules) &&
               !is_separator(path[2], rules)) {
        size_t server_end = component_end(path, 2, rules);
        split.prefix_end = component_end(path, std::min(server_end + 1, path.size()), rules);
        split.rooted = true;
    } else if (path.size() >= 2 && is_drive_letter(path[0]) && path[1] == ':') {
        split.prefix_end = 2;
        split.rooted = path.size() > 2 && is_separator(path[2], rules);
    } else {
        split.rooted = !path.empty() && is_separator(path[0], rules);
    }
    split.body = split.prefix_end;
    while (split.body < path.size() && is_separator(path[split.body], rules)) ++split.body;
    return split;
}

struct Component {
    size_t begin;
    std::string_view text;
};

std::vector<Component> components(std::string_view path, PathRules rules) {
    std::vector<Component> parts;
    size_t at = split_root(path, rules).body;
    while (at < path.size()) {
        size_t end = component_end(path, at, rules);
        std::string_view part = path.substr(at, end - at);
        if (!part.empty() && part != ".") parts.push_back({at, part});
        at = end + 1;
    }
    return parts;
}

}  // namespace

bool is_absolute_path(std::string_view path, PathRules rules) {
    Split split = split_root(path, rules);
    if (rules == PathRules::posix) return split.rooted;
    return split.prefix_end > 0 && split.rooted;
}

std::optional<std::string> path_file_name(std::string_view path, PathRules rules) {
    auto parts = components(path, rules);
    if (parts.empty() || parts.back().text == "..") return std::nullopt;
    return std::string(parts.back().text);
}

std::optional<std::string> path_extension(std::string_view path, PathRules rules) {
    auto name = path_file_name(path, rules);
    if (!name) return std::nullopt;
    size_t dot = name->rfind('.');
    if (dot == std::string::npos || dot == 0) return std::nullopt;
    return name->substr(dot + 1);
}

std::optional<std::string> path_parent(std::string_view path, PathRules rules) {
    auto parts = components(path, rules);
    if (parts.empty()) return std::nullopt;
    Split split = split_root(path, rules);
    size_t end = parts.back().begin;
    // Back over the separators and "." components between the last two components.
    for (;;) {
        while (end > split.body && is_separator(path[end - 1], rules)) --end;
        if (end > split.body && path[end - 1] == '.' &&
            (end - 1 == split.body || is_separator(path[end - 2], rules))) {
            --end;
            continue;
        }
        break;
    }
    if (end < split.body) end = split.body;
    std::string parent(path.substr(0, end));
    if (parent.empty()) return std::nullopt;
    return parent;
}

std::string join_path(std::string_view folder, std::string_view name, PathRules rules) {
    if (folder.empty()) return std::string(name);
    std::string joined(folder);
    if (!is_separator(joined.back(), rules)) joined += rules == PathRules::windows ? '\\' : '/';
    joined += name;
    return joined;
}

}  // namespace pictorn::platform
