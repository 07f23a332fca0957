#include "platform/shell_open.h"

#include <gio/gio.h>

namespace pictorn::platform {

namespace {

bool has_uri_scheme(const std::string& target) {
    char* scheme = g_uri_parse_scheme(target.c_str());
    bool found = scheme != nullptr;
    g_free(scheme);
    return found;
}

}  // namespace

bool open_path(const std::string& target) {
    if (target.empty()) return false;
    std::string uri;
    if (target[0] != '/' && has_uri_scheme(target)) {
        uri = target;
    } else {
        char* absolute = g_canonicalize_filename(target.c_str(), nullptr);
        bool exists = g_file_test(absolute, G_FILE_TEST_EXISTS);
        char* file_uri = exists ? g_filename_to_uri(absolute, nullptr, nullptr) : nullptr;
        g_free(absolute);
        if (!file_uri) return false;
        uri = file_uri;
        g_free(file_uri);
    }
    GError* error = nullptr;
    gboolean launched = g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error);
    if (error) g_error_free(error);
    return launched;
}

}  // namespace pictorn::platform
