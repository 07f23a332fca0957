#pragma once
// Format names and generated file names of the save and share flows.
#include <string>
#include <string_view>

#include "platform/files.h"

namespace pictorn {

// Lower-cased (Unicode, no trimming): "jpg" and "jpeg" give "jpg", "webp" stays,
// every other text gives "png".
std::string save_format_name(std::string_view text);

// 2026-03-07_090503
std::string local_time_stamp(const platform::LocalTime& time);

// "pictorn_" + stamp + "." + the format name of `format`.
std::string default_file_name(std::string_view format, const platform::LocalTime& time);

// The default name's stem with " (n)" before its extension:
// pictorn_2026-03-07_090503 (1).png
std::string numbered_file_name(std::string_view default_name, unsigned long long n);

}  // namespace pictorn
