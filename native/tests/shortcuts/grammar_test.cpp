/*
 * Checks how shortcut text typed by a user is split, parsed and compared. One table runs
 * parse_shortcut over accepted and rejected spellings and pins the display text, key code,
 * modifier bits and exact error message. A second table covers conflict_key, which has to give the
 * same text for different spellings of one shortcut, and falls back to simplified text when
 * parsing fails. The last test looks at shortcut_tokens, the splitting at "+". New spellings are
 * covered by adding a row to the matching table.
 */
#include "shortcuts/grammar.h"

#include <gtest/gtest.h>

#include <optional>
#include <ranges>
#include <string>
#include <vector>

namespace pictorn {
namespace {

// One-letter names keep the table rows short; bits are joined with |, so C | S means Ctrl and
// Shift.
constexpr std::uint32_t C = hotkey_modifier::control;
constexpr std::uint32_t A = hotkey_modifier::alt;
constexpr std::uint32_t S = hotkey_modifier::shift;
constexpr std::uint32_t W = hotkey_modifier::win;

// One row of the table. A filled parsed means that success is expected and error is ignored; an
// empty one means that parsing must fail with exactly this error.
struct ParseCase {
    std::string input;
    std::optional<ParsedShortcut> parsed;
    std::string error;
};

// The flags are derived from the bits here, so every case also checks that they agree.
ParseCase ok(std::string input, std::string display, std::uint32_t vk, std::uint32_t modifiers = 0) {
    // The values follow the field order of ParsedShortcut, with the flags as control, alt, shift,
    // win. For C | S they become true, false, true, false.
    ParsedShortcut p{std::move(display), vk, modifiers, (modifiers & C) != 0, (modifiers & A) != 0,
                     (modifiers & S) != 0, (modifiers & W) != 0};
    return {std::move(input), std::move(p), {}};
}

// Leaves parsed empty, which is how the loop knows that the row must fail.
ParseCase bad(std::string input, std::string error) { return {std::move(input), std::nullopt, std::move(error)}; }

// Quotes the key as the user wrote it after trimming, without changing its case.
std::string unrecognized(const std::string& key) { return "Unrecognized key: \"" + key + "\""; }
// Quotes the whole input with its outer blanks, unlike the message for an unknown key.
std::string multiple(const std::string& text) { return "Multiple base keys specified in shortcut: \"" + text + "\""; }

// The three messages separate similar inputs: blank text is empty, "+" has no pieces left and is
// invalid, and "Ctrl++" leaves a modifier without a key.
const std::string empty_message = "Shortcut cannot be empty.";
const std::string invalid_message = "Invalid shortcut key combination.";
const std::string modifiers_only = "Shortcut must include a key in addition to modifiers.";

TEST(ShortcutGrammar, ParsesTable) {
    const std::vector<ParseCase> cases = {
        // blanks around the text and around pieces; fixed display order
        ok("  ctrl + shift + a  ", "Ctrl+Shift+A", 0x41, C | S),
        ok("a+shift+ctrl", "Ctrl+Shift+A", 0x41, C | S),
        ok("Win+Shift+Alt+Ctrl+Z", "Ctrl+Alt+Shift+Win+Z", 0x5A, C | A | S | W),
        ok("Ctrl+Ctrl+A", "Ctrl+A", 0x41, C),
        // every modifier word, in any case
        ok("Cmd+Option+S", "Alt+Win+S", 0x53, A | W),
        ok("CONTROL+opt+SUPER+x", "Ctrl+Alt+Win+X", 0x58, C | A | W),
        ok("meta+Windows+command+win+q", "Win+Q", 0x51, W),
        ok("Alt+Shift+m", "Alt+Shift+M", 0x4D, A | S),
        // other Unicode white space trims like blanks
        ok("\u00A0Ctrl\u2003+\u3000a\u205F\u0085", "Ctrl+A", 0x41, C),
        ok("\tAlt\n+\r\vF4\f", "Alt+F4", 0x73, A),
        // Print Screen spellings
        ok("Print Screen", "PrintScreen", 0x2C),
        ok("PRTSC", "PrintScreen", 0x2C),
        ok("snapshot", "PrintScreen", 0x2C),
        ok("printscreen", "PrintScreen", 0x2C),
        ok("Ctrl+PrintScreen", "Ctrl+PrintScreen", 0x2C, C),
        bad("Print  Screen", unrecognized("Print  Screen")),
        // function keys
        ok("f01", "F1", 0x70),
        ok("F24", "F24", 0x87),
        ok("Shift+f0000000000012", "Shift+F12", 0x7B, S),
        bad("F0", unrecognized("F0")),
        bad("F25", unrecognized("F25")),
        bad("F1234567890123", unrecognized("F1234567890123")),
        bad("f4294967297", unrecognized("f4294967297")),  // 2^32 + 1 must not wrap to F1
        bad("F 5", unrecognized("F 5")),
        bad("F\u0665", unrecognized("F\u0665")),  // Arabic-Indic five is no ASCII digit
        // letters and digits
        ok("F", "F", 0x46),
        ok("f", "F", 0x46),
        ok("7", "7", 0x37),
        ok("Alt+0", "Alt+0", 0x30, A),
        // punctuation and the two word forms of it
        ok("Ctrl+=", "Ctrl+=", 0xBB, C),
        ok("Ctrl+equal", "Ctrl+=", 0xBB, C),
        ok("minus", "-", 0xBD),
        ok("'", "'", 0xDE),
        ok(",", ",", 0xBC),
        ok("-", "-", 0xBD),
        ok(".", ".", 0xBE),
        ok("/", "/", 0xBF),
        ok(";", ";", 0xBA),
        ok("[", "[", 0xDB),
        ok("\\", "\\", 0xDC),
        ok("]", "]", 0xDD),
        ok("`", "`", 0xC0),
        bad("Ctrl+Shift+!", unrecognized("!")),
        bad("equals", unrecognized("equals")),
        bad("plus", unrecognized("plus")),
        // named keys
        ok("pageup", "PageUp", 0x21),
        ok("PgDn", "PageDown", 0x22),
        ok("Ctrl+Esc", "Ctrl+Escape", 0x1B, C),
        ok("return", "Enter", 0x0D),
        ok("Spacebar", "Space", 0x20),
        ok("Win+Left", "Win+Left", 0x25, W),
        ok("del", "Delete", 0x2E),
        ok("Ins", "Insert", 0x2D),
        ok("BackSpace", "Backspace", 0x08),
        bad("Page Up", unrecognized("Page Up")),
        bad("ArrowUp", unrecognized("ArrowUp")),
        bad("Ctrl + Num Lock", unrecognized("Num Lock")),
        // a second base key stops the walk and quotes the untrimmed input
        bad("A+B", multiple("A+B")),
        bad("A+B+Ctrl+Num Lock", multiple("A+B+Ctrl+Num Lock")),
        bad(" A+B ", multiple(" A+B ")),
        bad("Nope+A", multiple("Nope+A")),
        // empty pieces and modifiers only
        bad("Ctrl++", modifiers_only),
        bad("Ctrl+Alt", modifiers_only),
        bad("+", invalid_message),
        bad(" + + ", invalid_message),
        bad("", empty_message),
        bad("   ", empty_message),
        bad("\t\u3000\u00A0", empty_message),
        // non-ASCII text: kept as written in messages, lower-cased with real case mapping
        bad("Ctrl+\u00C9", unrecognized("\u00C9")),
        bad("\u00C4", unrecognized("\u00C4")),
        ok("Bac\u212Aspace", "Backspace", 0x08),  // KELVIN SIGN lower-cases to k
        bad("\u212A", unrecognized("\u212A")),     // ...but is no ASCII letter as written
        bad("SH\u0130FT", unrecognized("SH\u0130FT")),
        bad("Ctrl+\u200BA", unrecognized("\u200BA")),  // zero width space is not white space
    };
    for (const ParseCase& c : cases) {
        // Adds the input to any failure message, since the rows share the same few checks.
        SCOPED_TRACE("input: \"" + c.input + "\"");
        const Result<ParsedShortcut> result = parse_shortcut(c.input);
        if (c.parsed) {
            ASSERT_TRUE(result.ok()) << result.error();
            // The main fields are compared one by one, so a failure names the one that differs;
            // the comparison of the whole struct then covers the four flags as well.
            EXPECT_EQ(result->display, c.parsed->display);
            EXPECT_EQ(result->vk, c.parsed->vk);
            EXPECT_EQ(result->modifiers, c.parsed->modifiers);
            EXPECT_EQ(*result, *c.parsed);
        } else {
            // The display text is read only when this assertion fails, and in that case there is a
            // result to read it from.
            ASSERT_FALSE(result.ok()) << result->display;
            EXPECT_EQ(result.error(), c.error);
        }
    }
}

// A parsed shortcut gives its modifiers in the order ctrl, alt, shift, win and then the key code
// in decimal: A is 0x41, so "vk_65", and F1 is 0x70, so "vk_112". Text that doesn't parse is still
// reduced to a comparable form, so two entries with the same broken text are seen as equal.
TEST(ShortcutGrammar, ConflictKeys) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Ctrl+Shift+A", "ctrl+shift+vk_65"},
        {"shift+control+a", "ctrl+shift+vk_65"},
        {" ctrl + shift + A ", "ctrl+shift+vk_65"},
        {"PrintScreen", "vk_44"},
        {"Print Screen", "vk_44"},
        {"PrtSc", "vk_44"},
        {"Snapshot", "vk_44"},
        {"Alt+PrintScreen", "alt+vk_44"},
        {"Cmd+S", "win+vk_83"},
        {"Meta+S", "win+vk_83"},
        {"Win+S", "win+vk_83"},
        {"Super+Shift+Option+Control+F1", "ctrl+alt+shift+win+vk_112"},
        // unparsable: lower-cased, U+0020 removed, other white space kept
        {"Ctrl + Num Lock", "ctrl+numlock"},
        {"Ctrl+\tNum Lock", "ctrl+\tnumlock"},
        {" Page Up ", "pageup"},
        {"A+B", "a+b"},
        {"", ""},
        {"Ctrl+\u00C4\u00D6", "ctrl+\u00E4\u00F6"},
        {"Ctrl+\u039F\u0394\u039F\u03A3", "ctrl+\u03BF\u03B4\u03BF\u03C2"},  // final sigma
    };
    for (const auto& [input, expected] : cases) {
        EXPECT_EQ(conflict_key(input), expected) << "input: \"" << input << "\"";
    }
}

// Splitting drops empty pieces and outer white space but keeps the order, the case and blanks
// inside a piece. Whether a piece names a key is not decided at this stage.
TEST(ShortcutGrammar, TokensAreTrimmedNonEmptyPieces) {
    // Checked at compile time: the tokens can be walked more than once and passed along cheaply as
    // a view.
    static_assert(std::ranges::forward_range<ShortcutTokens> && std::ranges::view<ShortcutTokens>);
    // Collects the pieces as strings, so they can be compared with a plain list.
    const auto tokens = [](std::string_view text) {
        std::vector<std::string> out;
        for (std::string_view piece : shortcut_tokens(text)) out.emplace_back(piece);
        return out;
    };
    using Pieces = std::vector<std::string>;
    // The doubled "+" makes an empty piece, and the ideographic space after the last one trims to
    // nothing, so two of the four pieces remain.
    EXPECT_EQ(tokens(" Ctrl ++ Print Screen +\u3000"), (Pieces{"Ctrl", "Print Screen"}));
    EXPECT_EQ(tokens("a+shift+ctrl"), (Pieces{"a", "shift", "ctrl"}));
    // A lone "+" separates two empty pieces, so it gives the same empty list as empty text.
    EXPECT_EQ(tokens("+"), Pieces{});
    EXPECT_EQ(tokens(""), Pieces{});
    EXPECT_EQ(tokens(" + x + "), Pieces{"x"});
}

}  // namespace
}  // namespace pictorn
