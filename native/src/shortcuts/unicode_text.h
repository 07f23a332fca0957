#pragma once
// Unicode text helpers on UTF-8: White_Space trimming and full lower-casing.
// Bytes that are not valid UTF-8 pass through unchanged and are never white space.
#include <string>
#include <string_view>

namespace pictorn::unicode {

bool is_white_space(char32_t code_point);

// The text without White_Space characters at either end (a view into `text`).
std::string_view trim_white_space(std::string_view text);

// Full lower-casing: one-to-many mappings (U+0130) and the final-sigma rule included.
std::string to_lower(std::string_view text);

}  // namespace pictorn::unicode
