#pragma once
// Pieces of compact JSON text, written straight into a growing buffer. A text is
// written the one way the system writes texts: `"` and `\` escaped, b t n f r
// for their control bytes, \u00xx (lower-case hex) for the other bytes below
// 0x20, every other byte (solidus, 0x7F, UTF-8) copied unchanged.
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace pictorn {

void append_json_string(std::string& out, std::string_view text);

inline void append_json_null(std::string& out) { out += "null"; }

inline void append_json_bool(std::string& out, bool value) { out += value ? "true" : "false"; }

inline void append_json_string_or_null(std::string& out, const std::optional<std::string>& text) {
    if (text)
        append_json_string(out, *text);
    else
        append_json_null(out);
}

template <class Integer, std::enable_if_t<std::is_integral_v<Integer> && !std::is_same_v<Integer, bool>, int> = 0>
void append_json_number(std::string& out, Integer value) {
    out += std::to_string(value);
}

// Shortest round-trip form with a fraction or exponent ("1.0", "6.25", "1e-07");
// null when the number is not finite.
void append_json_number(std::string& out, double value);

}  // namespace pictorn
