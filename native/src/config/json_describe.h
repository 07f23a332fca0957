#pragma once
// How the readers name a value of the wrong kind in "invalid type: " messages.
#include <cstdint>
#include <string>
#include <string_view>

namespace pictorn::json_describe {

// "boolean `true`"
std::string boolean(bool value);
// "integer `42`"
std::string integer(uint64_t value);
std::string integer(int64_t value);
// "floating point `0.5`": the shortest text that reads back as the same number,
// without exponent, with ".0" added when it has no decimal point.
std::string floating(double value);
// "string \"a\\\"b\"": the text in double quotes with quotes, backslashes and
// control characters escaped by a backslash. `text` is valid UTF-8.
std::string string(std::string_view text);

// "invalid type: <found>, expected <expected>"
std::string invalid_type(std::string_view found, std::string_view expected);
// "invalid length <count>, expected <expected>"
std::string invalid_length(size_t count, std::string_view expected);

}  // namespace pictorn::json_describe
