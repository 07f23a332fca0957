#include "shortcuts/unicode_text.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace pictorn::unicode {
namespace {

TEST(UnicodeText, LowerCase) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Ctrl+SHIFT+a", "ctrl+shift+a"},
        {"\u00C0\u00C9\u00CE\u00D8\u00DE", "\u00E0\u00E9\u00EE\u00F8\u00FE"},
        {"\u0100\u0101\u0102", "\u0101\u0101\u0103"},        // every-other-code-point pairs
        {"\u0130", "i\u0307"},                               // one code point becomes two
        {"\u212A\u212B", "k\u00E5"},                         // Kelvin and Angstrom signs
        {"\u01C5\u01C4", "\u01C6\u01C6"},                    // title case and upper case DZ
        {"\u0410\u042F\u0401", "\u0430\u044F\u0451"},        // Cyrillic
        {"\U00010400\U0001E900", "\U00010428\U0001E922"},    // Deseret, Adlam (four bytes)
        {"\u1E9E\u00DF", "\u00DF\u00DF"},                    // sharp s
        {"\u03A3", "\u03C3"},                                // sigma alone is not final
        {"\u03A3\u0391", "\u03C3\u03B1"},
        {"\u0391\u03A3", "\u03B1\u03C2"},
        {"\u0391\u03A3.", "\u03B1\u03C2."},
        {"\u0391'\u03A3", "\u03B1'\u03C2"},                  // the apostrophe is case-ignorable
        {"\u0391\u03A3'\u0392", "\u03B1\u03C3'\u03B2"},
        {"1\u03A3", "1\u03C3"},
        {"A\xFF" "B\xC3", "a\xFF" "b\xC3"},                  // invalid bytes pass through
        {"\xED\xA0\x80\xC3\x80", "\xED\xA0\x80\xC3\xA0"},    // an encoded surrogate is invalid
    };
    for (const auto& [input, expected] : cases) {
        EXPECT_EQ(to_lower(input), expected) << "input: " << input;
    }
}

TEST(UnicodeText, TrimsWhiteSpace) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"  a b  ", "a b"},
        {"\u3000\u00A0\u1680\u2000\u200A a \u2028\u2029\u202F\u205F\u0085\t\n\v\f\r", "a"},
        {"\u200Bx\uFEFF", "\u200Bx\uFEFF"},  // zero width space and BOM are not White_Space
        {"\x1C" "x", "\x1C" "x"},            // neither is the file separator
        {" \xFF ", "\xFF"},
        {" \u3000 ", ""},
        {"", ""},
    };
    for (const auto& [input, expected] : cases) {
        EXPECT_EQ(std::string(trim_white_space(input)), expected) << "input: " << input;
    }
}

}  // namespace
}  // namespace pictorn::unicode
