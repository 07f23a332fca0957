#include "platform/environment.h"

#include <cstdlib>
#include <cstring>
#include <string_view>

#include "utf8.h"

namespace pictorn::platform {
std::optional<std::string> read_env(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || !utf8::is_valid(value)) return std::nullopt;
    return std::string(value);
}

std::string os_error_text(int code) {
    char buffer[256];
    // GNU strerror_r: returns the text, which need not be in the buffer.
    const char* text = strerror_r(code, buffer, sizeof buffer);
    return std::string(text) + " (os error " + std::to_string(code) + ")";
}

PathRules native_path_rules() { return PathRules::posix; }

}  // namespace pictorn::platform
