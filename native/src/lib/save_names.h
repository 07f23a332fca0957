#pragma once
// Format names and generated file names of the save and share flows.
#include <string>
#include <string_view>

#include "encode/format.h"  // save_format_name
#include "platform/files.h"

namespace pictorn {

// 2026-03-07_090503
std::string local_time_stamp(const platform::LocalTime& time);

// "pictorn_" + stamp + "." + the format name of `format`.
std::string default_file_name(std::string_view format, const platform::LocalTime& time);

// The default name's stem with " (n)" before its extension:
// pictorn_2026-03-07_090503 (1).png
std::string numbered_file_name(std::string_view default_name, unsigned long long n);

}  // namespace pictorn
