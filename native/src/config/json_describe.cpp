#include "config/json_describe.h"

#include <charconv>
#include <cmath>

namespace pictorn::json_describe {
namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

// Shortest round-trip digits, written out positionally (1e21 becomes
// "1000000000000000000000", 1e-7 becomes "0.0000001").
std::string positional(double value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value),
                                      std::chars_format::scientific);
    const std::string_view text(buffer, static_cast<size_t>(result.ptr - buffer));
    const size_t e = text.find('e');
    std::string digits;
    for (char c : text.substr(0, e))
        if (c != '.') digits += c;
    int exponent = 0;
    std::from_chars(text.data() + e + (text[e + 1] == '+' ? 2 : 1), text.data() + text.size(),
                    exponent);
    // The value is digits[0].digits[1..] x 10^exponent.
    std::string out = std::signbit(value) ? "-" : "";
    const int point = exponent + 1;  // digits before the decimal point
    if (point <= 0) {
        out += "0.";
        out.append(static_cast<size_t>(-point), '0');
        out += digits;
    } else if (static_cast<size_t>(point) >= digits.size()) {
        out += digits;
        out.append(static_cast<size_t>(point) - digits.size(), '0');
    } else {
        out += digits.substr(0, static_cast<size_t>(point));
        out += '.';
        out += digits.substr(static_cast<size_t>(point));
    }
    return out;
}

// Decodes one UTF-8 sequence of valid text, advancing `i`.
char32_t next_code_point(std::string_view text, size_t& i) {
    const unsigned char lead = static_cast<unsigned char>(text[i++]);
    if (lead < 0x80) return lead;
    const int extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : 1;
    char32_t c = lead & (0x3F >> extra);
    for (int k = 0; k < extra && i < text.size(); ++k)
        c = (c << 6) | (static_cast<unsigned char>(text[i++]) & 0x3F);
    return c;
}

}  // namespace

std::string boolean(bool value) { return value ? "boolean `true`" : "boolean `false`"; }

std::string integer(uint64_t value) { return "integer `" + std::to_string(value) + "`"; }

std::string integer(int64_t value) { return "integer `" + std::to_string(value) + "`"; }

std::string floating(double value) {
    std::string text;
    if (std::isnan(value)) {
        text = "NaN";
    } else if (std::isinf(value)) {
        text = value < 0 ? "-inf" : "inf";
    } else {
        text = positional(value);
        if (text.find('.') == std::string::npos) text += ".0";
    }
    return "floating point `" + text + "`";
}

std::string string(std::string_view text) {
    std::string out = "string \"";
    size_t i = 0;
    while (i < text.size()) {
        const size_t start = i;
        const char32_t c = next_code_point(text, i);
        switch (c) {
            case U'\0': out += "\\0"; break;
            case U'\t': out += "\\t"; break;
            case U'\r': out += "\\r"; break;
            case U'\n': out += "\\n"; break;
            case U'\\': out += "\\\\"; break;
            case U'"': out += "\\\""; break;
            default:
                if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) {
                    out += "\\u{";
                    if (c >= 0x10) out += kHexDigits[(c >> 4) & 0xF];
                    out += kHexDigits[c & 0xF];
                    out += '}';
                } else {
                    out.append(text.substr(start, i - start));
                }
        }
    }
    out += '"';
    return out;
}

std::string invalid_type(std::string_view found, std::string_view expected) {
    std::string out = "invalid type: ";
    out += found;
    out += ", expected ";
    out += expected;
    return out;
}

std::string invalid_length(size_t count, std::string_view expected) {
    std::string out = "invalid length " + std::to_string(count) + ", expected ";
    out += expected;
    return out;
}

}  // namespace pictorn::json_describe
