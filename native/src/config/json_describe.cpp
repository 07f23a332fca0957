/*
 * Builds the wording of the readers' record errors. The functions for single values produce the
 * "found" half, which invalid_type then joins with what was expected. The work lies in two of
 * them: floating lays out the digits of a number without an exponent, and string escapes
 * characters that would be invisible in a message. No state is kept between calls.
 */
#include "config/json_describe.h"

#include <charconv>
#include <cmath>

#include "utf8.h"

namespace pictorn::json_describe {
namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

// Shortest round-trip digits, always laid out positionally ("100.0",
// "0.0025", "100000000000000000000.0"), never with an exponent.
std::string shortest_text(double value) {
    // The value must be finite, as the code below relies on an 'e' in the output of to_chars.
    // signbit is used instead of a comparison so that negative zero gives "-0.0".
    std::string out = std::signbit(value) ? "-" : "";
    if (value == 0) return out + "0.0";
    char buffer[64];
    // Without a precision, to_chars writes the shortest digits that read back exactly. These are
    // at most 17, so with the point and an exponent they fit the buffer easily.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value),
                                      std::chars_format::scientific);
    const std::string_view text(buffer, static_cast<size_t>(result.ptr - buffer));
    const size_t e = text.find('e');
    std::string digits;
    for (char c : text.substr(0, e))
        if (c != '.') digits += c;
    int exponent = 0;
    // from_chars does not accept a leading plus, so "e+20" is read from the 2, while a minus is
    // left in place.
    std::from_chars(text.data() + e + (text[e + 1] == '+' ? 2 : 1), text.data() + text.size(),
                    exponent);
    // value = 0.<digits> x 10^point
    const int length = static_cast<int>(digits.size());
    // Scientific form has one digit before the point, hence the added 1: 0.0025 is "2.5e-03", with
    // digits "25", exponent -3 and point -2.
    const int point = exponent + 1;
    // The digits end before the decimal point: 100 has digit "1" and point 3, so two zeros are
    // added to give "100.0".
    if (point >= length) {
        out += digits;
        out.append(static_cast<size_t>(point - length), '0');
        out += ".0";
    } else if (point > 0) {
        // The point falls inside the digits: 12.5 has "125" and point 2.
        out += digits.substr(0, static_cast<size_t>(point));
        out += '.';
        out += digits.substr(static_cast<size_t>(point));
    } else {
        out += "0.";
        // A point of -2 puts two zeros in front of "25", which gives "0.0025".
        out.append(static_cast<size_t>(-point), '0');
        out += digits;
    }
    return out;
}

// Both ends belong to the range.
struct Range {
    char32_t first, last;
};

// Characters written as \u{...}: controls, format characters, separators other
// than the space, private use, and the common combining marks.
constexpr Range kEscapedRanges[] = {
    {0x00, 0x1F},       {0x7F, 0xA0},       {0xAD, 0xAD},       {0x300, 0x36F},
    {0x600, 0x605},     {0x61C, 0x61C},     {0x6DD, 0x6DD},     {0x70F, 0x70F},
    {0x890, 0x891},     {0x8E2, 0x8E2},     {0x1680, 0x1680},   {0x180E, 0x180E},
    {0x1AB0, 0x1AFF},   {0x1DC0, 0x1DFF},   {0x2000, 0x200F},   {0x2028, 0x202F},
    {0x205F, 0x2064},   {0x2066, 0x206F},   {0x20D0, 0x20F0},   {0x3000, 0x3000},
    {0xE000, 0xF8FF},   {0xFE00, 0xFE0F},   {0xFE20, 0xFE2F},   {0xFEFF, 0xFEFF},
    {0xFFF9, 0xFFFB},   {0x110BD, 0x110BD}, {0x110CD, 0x110CD}, {0x13430, 0x1343F},
    {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0001, 0xE0001}, {0xE0020, 0xE007F},
    {0xE0100, 0xE01EF}, {0xF0000, 0x10FFFF},
};

bool written_as_code(char32_t c) {
    for (const Range& range : kEscapedRanges)
        if (c >= range.first && c <= range.last) return true;
    return false;
}

}  // namespace

std::string boolean(bool value) { return value ? "boolean `true`" : "boolean `false`"; }

std::string integer(uint64_t value) { return "integer `" + std::to_string(value) + "`"; }

std::string integer(int64_t value) { return "integer `" + std::to_string(value) + "`"; }

std::string floating(double value) {
    std::string text;
    // NaN and the infinities have no digits to lay out and must not reach shortest_text.
    if (std::isnan(value)) {
        text = "NaN";
    } else if (std::isinf(value)) {
        text = value < 0 ? "-inf" : "inf";
    } else {
        text = shortest_text(value);
    }
    return "floating point `" + text + "`";
}

std::string string(std::string_view text) {
    std::string out = "string \"";
    size_t i = 0;
    while (i < text.size()) {
        const size_t start = i;
        const utf8::Decoded decoded = utf8::decode(text, i);
        const char32_t c = decoded.code_point;
        i += decoded.length;
        // The short escapes come before the range check because \0, \t, \r and \n also lie in the
        // first escaped range.
        switch (c) {
            case U'\0': out += "\\0"; break;
            case U'\t': out += "\\t"; break;
            case U'\r': out += "\\r"; break;
            case U'\n': out += "\\n"; break;
            case U'\\': out += "\\\\"; break;
            case U'"': out += "\\\""; break;
            default:
                if (written_as_code(c)) {
                    std::string hex;
                    for (char32_t rest = c; rest != 0 || hex.empty(); rest >>= 4)
                        hex.insert(hex.begin(), kHexDigits[rest & 0xF]);
                    out += "\\u{" + hex + "}";
                } else {
                    // A visible character keeps its source bytes, so it is not encoded again.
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
