/*
 * Pins what app_config_from_text accepts and the exact wording and position of its errors. Most
 * tests are tables of texts with whole messages, run through expect_errors or a loop of their own.
 * Two kinds of position have to be told apart: a value of the wrong kind is noticed after reading
 * it, so the position lies behind it, while a syntax error names the byte that cannot stand there.
 * Members that the record does not know are skipped, with error rules of their own.
 */
#include <gtest/gtest.h>

#include "config/config_json.h"
#include "config_test_support.h"

namespace pictorn {
namespace {

using testing::default_file_lines;
using testing::default_file_text;
using testing::join_lines;
using testing::sample_defaults;

// The default file with line `number` (from 1) replaced by `lines`.
std::string edit_line(size_t number, std::vector<std::string> replacement) {
    std::vector<std::string> lines = default_file_lines();
    // An empty replacement removes the line, and the lines behind it move up; expected line
    // numbers have to count that in.
    lines.erase(lines.begin() + static_cast<long>(number - 1));
    lines.insert(lines.begin() + static_cast<long>(number - 1), replacement.begin(),
                 replacement.end());
    return join_lines(lines);
}

std::string replace_once(std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    // Names the missing text in the test output before replace throws std::out_of_range for the
    // invalid position.
    EXPECT_NE(at, std::string::npos) << from;
    return text.replace(at, from.size(), to);
}

struct ErrorCase {
    const char* name;
    std::string text;
    std::string message;
};

// ASSERT_FALSE leaves only this helper, so a text that is wrongly accepted ends its table but not
// the calling test. The helper has to return void for that macro.
void expect_errors(const std::vector<ErrorCase>& cases) {
    for (const ErrorCase& c : cases) {
        const Result<AppConfig> result = app_config_from_text(c.text);
        ASSERT_FALSE(result.ok()) << c.name;
        EXPECT_EQ(result.error(), c.message) << c.name;
    }
}

// The position includes the one byte looked at behind a scalar value. In `    "closeToTray": 1,`
// the digit is at column 20 and the comma at 21, so 21 is reported; a line feed there gives column
// 0 of the next line. For a list or object in the wrong place it is the opening bracket. Missing
// members are noticed only after the closing brace, so an earlier wrong kind wins.
TEST(ConfigTextReader, RecordErrorsNameTheByteBehindWhatWasRead) {
    expect_errors({
        {"closeToTray removed", edit_line(5, {}),
         "missing field `closeToTray` at line 8 column 4"},
        {"closeToTray repeated", edit_line(5, {"    \"closeToTray\": true,", "    \"closeToTray\": true,"}),
         "duplicate field `closeToTray` at line 6 column 18"},
        {"qualityLevel removed",
         [] {
             auto lines = default_file_lines();
             lines.erase(lines.begin() + 27);
             lines[26].pop_back();  // the comma of format
             return join_lines(lines);
         }(),
         "missing field `qualityLevel` at line 29 column 0"},
        {"null", "null", "invalid type: null, expected struct AppConfig at line 1 column 4"},
        {"null and a line feed", "null\n",
         "invalid type: null, expected struct AppConfig at line 2 column 0"},
        {"flag as number", edit_line(5, {"    \"closeToTray\": 1,"}),
         "invalid type: integer `1`, expected a boolean at line 5 column 21"},
        {"flag as string", edit_line(5, {"    \"closeToTray\": \"true\","}),
         "invalid type: string \"true\", expected a boolean at line 5 column 26"},
        {"text as number", edit_line(27, {"    \"format\": 2.50,"}),
         "invalid type: floating point `2.5`, expected a string at line 27 column 19"},
        {"text as array", edit_line(27, {"    \"format\": [\"png\"],"}),
         "invalid type: sequence, expected a string at line 27 column 15"},
        {"flag as object", edit_line(5, {"    \"closeToTray\": {},"}),
         "invalid type: map, expected a boolean at line 5 column 20"},
        {"record as string", edit_line(24, {"  \"save\": \"none\""}),
         "invalid type: string \"none\", expected struct SaveConfig at line 25 column 0"},
        {"text as flag", edit_line(27, {"    \"format\": false,"}),
         "invalid type: boolean `false`, expected a string at line 27 column 20"},
        {"text null", edit_line(12, {"      \"key\": null,"}),
         "invalid type: null, expected a string at line 12 column 18"},
        {"key in other case", edit_line(5, {"    \"CloseToTray\": true,"}),
         "missing field `closeToTray` at line 9 column 4"},
        {"wrong kind beats absent member",
         R"({"general":{"closeToTray":"x"}})",
         "invalid type: string \"x\", expected a boolean at line 1 column 30"},
        {"repeated key before a brace", R"({"general":{"closeToTray":true,"closeToTray"}})",
         "duplicate field `closeToTray` at line 1 column 45"},
        {"repeated key, blanks, brace", R"({"general":{"closeToTray":true,"closeToTray"   }})",
         "duplicate field `closeToTray` at line 1 column 48"},
        {"repeated key, line feed, brace", "{\"general\":{\"closeToTray\":true,\"closeToTray\"\n}}",
         "duplicate field `closeToTray` at line 2 column 1"},
        {"repeated key at the end", R"({"general":{"closeToTray":true,"closeToTray")",
         "duplicate field `closeToTray` at line 1 column 44"},
        {"empty object", "{}", "missing field `general` at line 1 column 2"},
    });
}

TEST(ConfigTextReader, DescribesWhatItFound) {
    auto with_flag = [](const std::string& value) {
        return R"({"general":{"closeToTray":)" + value + "}}";
    };
    // The text in front of the value takes 26 bytes, and one more is counted for the brace behind
    // it: "0" stands at column 27 and the error names 28. Size is in bytes, so the rows with
    // non-ASCII text fit the same formula.
    auto column_behind = [](const std::string& value) {
        return std::to_string(26 + value.size() + 1);
    };
    struct Case {
        std::string value;
        std::string found;
    };
    // Whole numbers are integers as long as they fit 64 bits, signed or unsigned; one beyond
    // either limit, "-0", and anything with a fraction or exponent is floating point. Those are
    // shown with the shortest digits that give the same double, without an exponent, and with ".0"
    // when whole: 18446744073709551616 becomes 18446744073709552000.0. In strings, quotes,
    // backslashes, control characters and invisible or combining characters are escaped, while
    // other characters beyond ASCII stay.
    const Case cases[] = {
        {"0", "integer `0`"},
        {"-12", "integer `-12`"},
        {"18446744073709551615", "integer `18446744073709551615`"},
        {"-9223372036854775808", "integer `-9223372036854775808`"},
        {"18446744073709551616", "floating point `18446744073709552000.0`"},
        {"-9223372036854775809", "floating point `-9223372036854776000.0`"},
        {"-0", "floating point `-0.0`"},
        {"1e2", "floating point `100.0`"},
        {"1E+2", "floating point `100.0`"},
        {"0.5", "floating point `0.5`"},
        {"1e20", "floating point `100000000000000000000.0`"},
        {"1e21", "floating point `1000000000000000000000.0`"},
        {"1e15", "floating point `1000000000000000.0`"},
        {"1e16", "floating point `10000000000000000.0`"},
        {"123456.789", "floating point `123456.789`"},
        {"1e300", "floating point `1" + std::string(300, '0') + ".0`"},
        {"1.5e300", "floating point `15" + std::string(299, '0') + ".0`"},
        {"1.7976931348623157e308", "floating point `17976931348623157" + std::string(292, '0') + ".0`"},
        {"0.00001", "floating point `0.00001`"},
        {"0.000001", "floating point `0.000001`"},
        {"1e-7", "floating point `0.0000001`"},
        {"-1.25e-7", "floating point `-0.000000125`"},
        {"5e-324", "floating point `0." + std::string(323, '0') + "5`"},
        {"-2.5e-3", "floating point `-0.0025`"},
        {"1e-400", "floating point `0.0`"},
        {"0.30000000000000004", "floating point `0.30000000000000004`"},
        {R"("a\"b\\c\t\n\r\u0000\u001b\u007f\u00e9\ud83d\ude00/")",
         "string \"a\\\"b\\\\c\\t\\n\\r\\0\\u{1b}\\u{7f}\xC3\xA9\xF0\x9F\x98\x80/\""},
        {"\"\xC2\xA0" "e\xCC\x81\\u200b'\"", "string \"\\u{a0}e\\u{301}\\u{200b}'\""},
    };
    for (const Case& c : cases) {
        const Result<AppConfig> result = app_config_from_text(with_flag(c.value));
        ASSERT_FALSE(result.ok()) << c.value;
        EXPECT_EQ(result.error(), "invalid type: " + c.found + ", expected a boolean at line 1 column " +
                                      column_behind(c.value))
            << c.value;
    }
}

// Columns are those of the offending byte: after the prefix a value starts at 32, so in "01" the 1
// at column 33 is at fault. When the text ends too early, the last byte read is named. Only a line
// feed starts a new line; a carriage return is an ordinary blank. A byte-order mark is refused
// here, even a single one, although ConfigManager loads a file with one.
TEST(ConfigTextReader, SyntaxErrorsNameTheFaultyByte) {
    const std::string prefix = R"({"general":{"startWithWindows":)";  // 31 bytes
    expect_errors({
        {"empty", "", "EOF while parsing a value at line 1 column 0"},
        {"white space only", "  \n\t ", "EOF while parsing a value at line 2 column 2"},
        {"byte-order mark", "\xEF\xBB\xBF" + default_file_text(), "expected value at line 1 column 1"},
        {"open list", "[", "EOF while parsing a list at line 1 column 1"},
        {"open object", "{", "EOF while parsing an object at line 1 column 1"},
        {"open string", R"({"gen)", "EOF while parsing a string at line 1 column 5"},
        {"no value", R"({"general":)", "EOF while parsing a value at line 1 column 11"},
        {"no colon", R"({"general" {})", "expected `:` at line 1 column 12"},
        {"no comma in list", R"({"general":[true true)", "expected `,` or `]` at line 1 column 18"},
        {"no comma in object", prefix + R"(true "x")", "expected `,` or `}` at line 1 column 37"},
        {"misspelt true", prefix + "tru }", "expected ident at line 1 column 35"},
        {"misspelt null", prefix + "nul", "EOF while parsing a value at line 1 column 34"},
        {"not a value", prefix + "#", "expected value at line 1 column 32"},
        {"single quotes", "{'general':1}", "key must be a string at line 1 column 2"},
        {"bad escape", R"({"gen\x")", "invalid escape at line 1 column 7"},
        {"bad hex digit", R"({"\u12g4")", "invalid escape at line 1 column 7"},
        {"leading zero", prefix + "01", "invalid number at line 1 column 33"},
        {"minus alone", prefix + "-x", "invalid number at line 1 column 33"},
        {"no fraction digits", prefix + "1.x", "invalid number at line 1 column 34"},
        {"fraction at end", prefix + "1.", "EOF while parsing a value at line 1 column 33"},
        {"no exponent digits", prefix + "1ex", "invalid number at line 1 column 34"},
        {"too large", prefix + "1e400}", "number out of range at line 1 column 36"},
        {"too large mantissa", prefix + "1" + std::string(400, '0') + "}",
         "number out of range at line 1 column 432"},
        {"not UTF-8", "{\"gen\xFF\":1}", "invalid unicode code point at line 1 column 7"},
        {"raw tab in string", "{\"gen\teral\":1}",
         "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 6"},
        {"number as key", "{1:2}", "key must be a string at line 1 column 2"},
        {"lone trailing surrogate", R"({"\udc00")", "lone leading surrogate in hex escape at line 1 column 8"},
        {"two leading surrogates", R"({"\ud800\ud800")",
         "lone leading surrogate in hex escape at line 1 column 14"},
        {"surrogate cut short", R"({"\ud800x")", "unexpected end of hex escape at line 1 column 9"},
        {"surrogate at end", R"({"\ud800)", "EOF while parsing a string at line 1 column 8"},
        {"short hex escape", R"({"\u12)", "EOF while parsing a string at line 1 column 6"},
        {"trailing comma in object", prefix + "true,}", "trailing comma at line 1 column 37"},
        {"trailing comma in list", R"({"general":[true,])", "trailing comma at line 1 column 18"},
        {"comment", "{/* c */}", "key must be a string at line 1 column 2"},
        {"text behind", default_file_text() + "\n x", "trailing characters at line 31 column 2"},
        {"second object", default_file_text() + "{}", "trailing characters at line 30 column 2"},
        {"carriage return line", "\r\n\r\n  #", "expected value at line 3 column 3"},
    });
}

TEST(ConfigTextReader, AcceptsWhiteSpaceAndEscapesOfJson) {
    std::string text = default_file_text();
    // Line feeds stand only between the lines, so turning them into tabs leaves the strings
    // intact; a raw tab inside a string would be an error.
    for (char& c : text)
        if (c == '\n') c = '\t';
    text = " \r\n" + replace_once(text, "\"PrintScreen\"", R"("\u0050rint\/Screen\uD83D\uDCF7")");
    const Result<AppConfig> result = app_config_from_text(text + "\r\n ");
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_EQ(result->hotkeys.captureRegion.key, "Print/Screen\xF0\x9F\x93\xB7");
}

// Each record may be given as an array in field order, and the two forms can be mixed at any
// level, as the second text does.
TEST(ConfigTextReader, PositionalFormsLoadLikeObjects) {
    const std::string general = "[true, false, true, false, true, false]";
    AppConfig expected = sample_defaults();
    // Alternating flags make a shift by one position visible, which equal values would hide.
    expected.general = {true, false, true, false, true, false};
    // In the first text the array takes the place of "general", and the original members are left
    // inside an unknown object "x", so the braces still match and the old flags are skipped.
    const std::vector<std::string> texts = {
        edit_line(2, {"  \"general\": " + general + ", \"x\": {"}),
        R"([)" + general + R"(, {"captureRegion": ["PrintScreen", true],
            "captureFullscreen": {"key": "Ctrl+PrintScreen", "enabled": true},
            "captureWindow": ["Alt+PrintScreen", true]},
            ["ask", "X:\\Users\\name\\Desktop\\pictorn", "png", "medium"]])",
    };
    for (const std::string& text : texts) {
        const Result<AppConfig> result = app_config_from_text(text);
        ASSERT_TRUE(result.ok()) << result.error() << "\n" << text;
        EXPECT_EQ(*result, expected);
    }
}

// Too few elements are noticed once the array is closed, so the position lies one byte behind it:
// five flags close at column 37 and the error names 38. A surplus element is no length error;
// reading stops at its first byte, column 44 for the seventh flag.
TEST(ConfigTextReader, PositionalFormsWithTheWrongLength) {
    auto with_general = [](const std::string& array) {
        return R"({"general":)" + array + "}";
    };
    expect_errors({
        {"five flags", with_general("[true,true,true,true,true]"),
         "invalid length 5, expected struct GeneralConfig with 6 elements at line 1 column 38"},
        {"no flags", with_general("[ ]"),
         "invalid length 0, expected struct GeneralConfig with 6 elements at line 1 column 15"},
        {"seven flags", with_general("[true,true,true,true,true,true, false]"),
         "trailing characters at line 1 column 44"},
        {"six flags and a comma", with_general("[true,true,true,true,true,true,]"),
         "trailing comma at line 1 column 43"},
        {"item of one", R"({"general":[true,true,true,true,true,true],"hotkeys":[["F1"]])",
         "invalid length 1, expected struct HotkeyItem with 2 elements at line 1 column 61"},
    });
}

TEST(ConfigTextReader, SkipsForeignMembersOfAnyDepth) {
    // A thousand nested lists show that skipping has no nesting limit below that depth.
    const std::string deep = std::string(1000, '[') + "1, {\"a\": [null, \"\\u0000\"]}" +
                             std::string(1000, ']');
    const std::string text =
        edit_line(2, {"  \"extra\": " + deep + ",", "  \"more\": {\"x\": -1.5e-3, \"y\": [], \"z\": {}},",
                      "  \"general\": {", "    \"unknown\": \"\\ud800\","});
    const Result<AppConfig> result = app_config_from_text(text);
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_EQ(*result, sample_defaults());
}

// Skipping still checks the syntax, but words some errors differently: "[1,]" gives "expected
// value" and an object's trailing comma gives "key must be a string", where members that are read
// report "trailing comma".
TEST(ConfigTextReader, SyntaxErrorsInForeignMembers) {
    // The prefix has 5 bytes, so a value starts at column 6: in "[1 2]" the 2 is at column 9. The
    // outer object stays open, because the error comes before its end is reached.
    auto with_extra = [](const std::string& value) { return R"({"x":)" + value; };
    expect_errors({
        {"list comma", with_extra("[1 2]"), "expected `,` or `]` at line 1 column 9"},
        {"object comma", with_extra(R"({"a":1 "b"})"), "expected `,` or `}` at line 1 column 13"},
        {"trailing comma in list", with_extra("[1,]"), "expected value at line 1 column 9"},
        {"trailing comma in object", with_extra(R"({"a":1,})"), "key must be a string at line 1 column 13"},
        {"open list", with_extra("[[1]"), "EOF while parsing a list at line 1 column 9"},
        {"open object", with_extra(R"({"a":{})"), "EOF while parsing an object at line 1 column 12"},
        {"no colon", with_extra(R"({"a" 1})"), "expected `:` at line 1 column 11"},
        {"bad number", with_extra("-"), "invalid number at line 1 column 6"},
        {"bad fraction", with_extra("1.}"), "invalid number at line 1 column 8"},
        {"bad escape", with_extra(R"("\q")"), "invalid escape at line 1 column 8"},
        {"misspelt false", with_extra("fals}"), "expected ident at line 1 column 10"},
    });
}

}  // namespace
}  // namespace pictorn
