#include <gtest/gtest.h>

#include <string>

#include "utf8.h"

namespace pictorn {
namespace {

TEST(Utf8, StrictValidity) {
    struct Case { std::string text; bool valid; };
    const Case cases[] = {
        {"", true}, {"plain", true}, {"\xC3\xA9", true}, {"\xF0\x9F\x93\xB7", true}, {"\xF4\x8F\xBF\xBF", true},
        {"\xC0\xAF", false},          // overlong
        {"\xE0\x9F\xBF", false},      // overlong three-byte form
        {"\xED\xA0\x80", false},      // surrogate
        {"\xF4\x90\x80\x80", false},  // above U+10FFFF
        {"\xC3", false},              // cut short
        {"a\x80", false},             // stray continuation byte
    };
    for (const Case& c : cases) EXPECT_EQ(utf8::is_valid(c.text), c.valid) << c.text;
}

TEST(Utf8, RepairedReplacesOnlyBrokenBytes) {
    EXPECT_EQ(utf8::repaired("DP-1 \xC3\xA9"), "DP-1 \xC3\xA9");
    EXPECT_EQ(utf8::repaired("a\xFF" "b\xC3"), "a\xEF\xBF\xBD" "b\xEF\xBF\xBD");
}

TEST(Utf8, Utf16BothWays) {
    EXPECT_EQ(utf8::to_utf16("a\xC3\xA9\xF0\x9F\x93\xB7"), (std::u16string{u'a', 0xE9, 0xD83D, 0xDCF7}));
    EXPECT_EQ(utf8::to_utf16("a\xFF" "b"), (std::u16string{u'a', 0xFFFD, u'b'}));

    struct Case { std::u16string text; std::optional<std::string> strict, replaced; };
    const Case cases[] = {
        {u"a\u00e9", "a\xC3\xA9", "a\xC3\xA9"},
        {{0xD83D, 0xDCF7}, "\xF0\x9F\x93\xB7", "\xF0\x9F\x93\xB7"},
        {{u'a', 0xD83D}, std::nullopt, "a\xEF\xBF\xBD"},            // high surrogate at the end
        {{0xD83D, u'b'}, std::nullopt, "\xEF\xBF\xBD" "b"},         // high surrogate without its pair
        {{0xDCF7, u'c'}, std::nullopt, "\xEF\xBF\xBD" "c"},         // low surrogate alone
    };
    for (const Case& c : cases) {
        EXPECT_EQ(utf8::from_utf16(std::u16string_view(c.text), utf8::UnpairedSurrogate::invalid), c.strict);
        EXPECT_EQ(utf8::from_utf16(std::u16string_view(c.text), utf8::UnpairedSurrogate::replaced), c.replaced);
    }
}

}  // namespace
}  // namespace pictorn
