/*
 * Turns shortcut text such as "ctrl + shift + a" into modifier bits, a virtual-key code and one
 * canonical display text. The text is split at plus signs into trimmed, non-empty pieces; each is
 * either a modifier, which sets a flag, or the single base key, which is looked up once all pieces
 * are read. The conflict key is built from the same parse, so different spellings of one
 * combination compare equal, with a plain text form for input that does not parse.
 */
#include "shortcuts/grammar.h"

#include <optional>

#include "shortcuts/unicode_text.h"

namespace pictorn {
namespace {

struct Key {
    std::string display;
    std::uint32_t vk;
};

struct NamedKey {
    std::string_view word;
    std::string_view display;
    std::uint32_t vk;
};

// These codes belong to the characters as placed on a US keyboard; other layouts may have other
// characters on the same keys. A plus sign could never match here, because splitting consumes it.
constexpr NamedKey punctuation_keys[] = {
    {"'", "'", 0xDE}, {",", ",", 0xBC}, {"-", "-", 0xBD}, {".", ".", 0xBE},
    {"/", "/", 0xBF}, {";", ";", 0xBA}, {"=", "=", 0xBB}, {"[", "[", 0xDB},
    {"\\", "\\", 0xDC}, {"]", "]", 0xDD}, {"`", "`", 0xC0},
};

// The words must be lower case, since they are compared with the lowered piece. Several may lead
// to one key: "esc" and "escape" both show as "Escape", and "minus" gives the same result as "-"
// above.
constexpr NamedKey named_keys[] = {
    {"up", "Up", 0x26},
    {"down", "Down", 0x28},
    {"left", "Left", 0x25},
    {"right", "Right", 0x27},
    {"esc", "Escape", 0x1B},
    {"escape", "Escape", 0x1B},
    {"tab", "Tab", 0x09},
    {"ins", "Insert", 0x2D},
    {"insert", "Insert", 0x2D},
    {"del", "Delete", 0x2E},
    {"delete", "Delete", 0x2E},
    {"home", "Home", 0x24},
    {"end", "End", 0x23},
    {"pgup", "PageUp", 0x21},
    {"pageup", "PageUp", 0x21},
    {"pgdn", "PageDown", 0x22},
    {"pagedown", "PageDown", 0x22},
    {"space", "Space", 0x20},
    {"spacebar", "Space", 0x20},
    {"enter", "Enter", 0x0D},
    {"return", "Enter", 0x0D},
    {"backspace", "Backspace", 0x08},
    {"minus", "-", 0xBD},
    {"equal", "=", 0xBB},
};

enum class Modifier { none, ctrl, alt, shift, win };

Modifier modifier_of(std::string_view lower) {
    if (lower == "ctrl" || lower == "control") return Modifier::ctrl;
    if (lower == "alt" || lower == "opt" || lower == "option") return Modifier::alt;
    if (lower == "shift") return Modifier::shift;
    if (lower == "win" || lower == "windows" || lower == "cmd" || lower == "command" || lower == "meta" ||
        lower == "super") {
        return Modifier::win;
    }
    return Modifier::none;
}

// ASCII digits only; a value beyond 32 bits is no number.
std::optional<std::uint32_t> parse_decimal(std::string_view digits) {
    if (digits.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        // Checking after each digit keeps the 64-bit value below about 43 billion, so it cannot
        // wrap however long the input is.
        if (value > 0xFFFFFFFFu) return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

bool is_ascii_alnum(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// `written` is the piece as typed, `lower` its lower case; the first rule that matches decides.
std::optional<Key> resolve_key(std::string_view written, std::string_view lower) {
    if (lower == "prtsc" || lower == "snapshot" || lower == "printscreen" || lower == "print screen") {
        return Key{"PrintScreen", 0x2C};
    }
    // A lone "f" is left to the letter rule below. "f5" gives 0x6F + 5 = 0x74, while "f25" is out
    // of range, matches no later rule and ends up unrecognized.
    if (lower.size() > 1 && lower.front() == 'f') {
        if (auto number = parse_decimal(lower.substr(1)); number && *number >= 1 && *number <= 24) {
            return Key{"F" + std::to_string(*number), 0x6F + *number};
        }
    }
    // Tests the piece as typed, so a non-ASCII character whose lower case is an ASCII letter, such
    // as the Kelvin sign, does not pass for that letter. The virtual-key code of a letter or digit
    // equals its upper-case ASCII code: "a" gives 0x41.
    if (written.size() == 1 && is_ascii_alnum(written[0])) {
        char c = written[0];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        return Key{std::string(1, c), static_cast<std::uint32_t>(c)};
    }
    for (const auto& key : punctuation_keys) {
        if (lower == key.word) return Key{std::string(key.display), key.vk};
    }
    for (const auto& key : named_keys) {
        if (lower == key.word) return Key{std::string(key.display), key.vk};
    }
    return std::nullopt;
}

std::string quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

}  // namespace

// `next_` is the offset where the next piece starts, or `no_more` once the last one has been cut
// off. Empty pieces are skipped, so "a++b" yields "a" and "b"; when nothing is left, the token is
// cleared.
ShortcutTokens::iterator& ShortcutTokens::iterator::operator++() {
    while (next_ != no_more) {
        const std::size_t start = next_;
        const std::size_t plus = text_.find('+', start);
        // After a trailing plus this equals the text's length, an offset that substr still accepts
        // and answers with an empty piece.
        next_ = plus == std::string_view::npos ? no_more : plus + 1;
        const std::string_view piece =
            unicode::trim_white_space(text_.substr(start, plus == std::string_view::npos ? plus : plus - start));
        if (!piece.empty()) {
            token_ = piece;
            return *this;
        }
    }
    token_ = {};
    return *this;
}

ShortcutTokens::iterator ShortcutTokens::begin() const {
    iterator it;
    it.text_ = text_;
    it.next_ = 0;
    // The new iterator holds no piece yet; one increment moves it to the first non-empty piece, or
    // to the end state for text like "+".
    return ++it;
}

ShortcutTokens shortcut_tokens(std::string_view text) { return ShortcutTokens(text); }

// Modifiers may stand before or after the key and may repeat: "a+ctrl+ctrl" gives "Ctrl+A". A
// second base key fails even if it is the same one, as in "a+a".
Result<ParsedShortcut> parse_shortcut(std::string_view text) {
    if (unicode::trim_white_space(text).empty()) return fail("Shortcut cannot be empty.");

    ParsedShortcut parsed;
    bool any_piece = false;
    std::optional<std::string_view> base;
    std::string base_lower;
    for (std::string_view piece : shortcut_tokens(text)) {
        any_piece = true;
        std::string lower = unicode::to_lower(piece);
        switch (modifier_of(lower)) {
            case Modifier::ctrl: parsed.ctrl = true; continue;
            case Modifier::alt: parsed.alt = true; continue;
            case Modifier::shift: parsed.shift = true; continue;
            case Modifier::win: parsed.win = true; continue;
            case Modifier::none: break;
        }
        if (base) return fail("Multiple base keys specified in shortcut: " + quoted(text));
        base = piece;
        base_lower = std::move(lower);
    }
    // Reached by text made only of plus signs and white space, such as "+ +"; blank text was
    // refused at the top.
    if (!any_piece) return fail("Invalid shortcut key combination.");
    if (!base) return fail("Shortcut must include a key in addition to modifiers.");

    // Resolved after the loop, so two unknown pieces are reported as multiple base keys and not as
    // an unrecognized key.
    std::optional<Key> key = resolve_key(*base, base_lower);
    if (!key) return fail("Unrecognized key: " + quoted(*base));

    // Fixed order, whatever the order of the input.
    const struct {
        bool present;
        std::string_view name;
        std::uint32_t bit;
    } modifiers[] = {
        {parsed.ctrl, "Ctrl+", hotkey_modifier::control},
        {parsed.alt, "Alt+", hotkey_modifier::alt},
        {parsed.shift, "Shift+", hotkey_modifier::shift},
        {parsed.win, "Win+", hotkey_modifier::win},
    };
    for (const auto& modifier : modifiers) {
        if (!modifier.present) continue;
        parsed.display += modifier.name;
        parsed.modifiers |= modifier.bit;
    }
    parsed.display += key->display;
    parsed.vk = key->vk;
    return parsed;
}

// Uses the key code and not the typed name, so "Esc + Shift + Ctrl" and "ctrl+shift+escape" both
// give "ctrl+shift+vk_27". Text that does not parse still gets a key, lower-cased and without
// spaces: "Ctrl + Foo" gives "ctrl+foo".
std::string conflict_key(std::string_view text) {
    Result<ParsedShortcut> parsed = parse_shortcut(text);
    std::string key;
    if (parsed) {
        if (parsed->ctrl) key += "ctrl+";
        if (parsed->alt) key += "alt+";
        if (parsed->shift) key += "shift+";
        if (parsed->win) key += "win+";
        return key + "vk_" + std::to_string(parsed->vk);
    }
    for (char c : unicode::to_lower(text)) {
        if (c != ' ') key += c;
    }
    return key;
}

}  // namespace pictorn
