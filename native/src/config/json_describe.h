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
// "floating point `0.5`": the shortest digits that read back as the same
// number, written positionally without an exponent ("100.0", "0.0025",
// "0.0000001"); ".0" when there is no fraction.
std::string floating(double value);
// "string \"a\\\"b\"": the text in double quotes; quotes and backslashes get a
// backslash, so do \0 \t \r \n, and other invisible characters (controls,
// format characters, combining marks, ...) become \u{hex}. `text` is UTF-8.
std::string string(std::string_view text);

// "invalid type: <found>, expected <expected>"
std::string invalid_type(std::string_view found, std::string_view expected);
// "invalid length <count>, expected <expected>"
std::string invalid_length(size_t count, std::string_view expected);

}  // namespace pictorn::json_describe
