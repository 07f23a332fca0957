#include "platform/shell_open.h"

#include <gio/gio.h>

#include "platform/files.h"

namespace pictorn::platform {

namespace {

bool has_uri_scheme(const std::string& target) {
    char* scheme = g_uri_parse_scheme(target.c_str());
    bool found = scheme != nullptr;
    g_free(scheme);
    return found;
}

bool launch_uri(const char* uri) {
    GError* error = nullptr;
    gboolean launched = g_app_info_launch_default_for_uri(uri, nullptr, &error);
    if (error) g_error_free(error);
    return launched;
}

}  // namespace

bool open_local_path(const std::string& path) {
    if (path.empty() || has_nul(path)) return false;
    char* absolute = g_canonicalize_filename(path.c_str(), nullptr);
    const bool exists = g_file_test(absolute, G_FILE_TEST_EXISTS);
    char* file_uri = exists ? g_filename_to_uri(absolute, nullptr, nullptr) : nullptr;
    g_free(absolute);
    if (!file_uri) return false;
    const bool launched = launch_uri(file_uri);
    g_free(file_uri);
    return launched;
}

bool open_path(const std::string& target) {
    if (target.empty() || has_nul(target)) return false;
    if (target[0] != '/' && has_uri_scheme(target)) return launch_uri(target.c_str());
    return open_local_path(target);
}

}  // namespace pictorn::platform
