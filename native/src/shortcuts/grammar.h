#pragma once
// The shortcut text grammar: "Ctrl+Shift+A", "PrintScreen", "Alt + F4", ...
// Pure functions; any thread may call them.
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <ranges>
#include <string>
#include <string_view>

#include "platform/hotkey_types.h"
#include "result.h"

namespace pictorn {

// The hot-key service's modifier bits, which a parsed shortcut carries as they are.
namespace hotkey_modifier = platform::hotkey_modifier;

struct ParsedShortcut {
    std::string display;  // "Ctrl", "Alt", "Shift", "Win" as present, then the key, joined by "+"
    std::uint32_t vk = 0;  // Windows virtual-key code of the base key
    std::uint32_t modifiers = 0;  // hotkey_modifier bits; never MOD_NOREPEAT
    bool ctrl = false;
    bool alt = false;
    bool shift = false;
    bool win = false;

    bool operator==(const ParsedShortcut&) const = default;
};

// The combination the hot-key service registers for the shortcut.
inline platform::KeyCombination key_combination(const ParsedShortcut& shortcut) {
    return {shortcut.modifiers, shortcut.vk};
}

// Fails with one of: "Shortcut cannot be empty.", "Invalid shortcut key combination.",
// "Multiple base keys specified in shortcut: \"<text>\"",
// "Shortcut must include a key in addition to modifiers.", "Unrecognized key: \"<key>\"".
Result<ParsedShortcut> parse_shortcut(std::string_view text);

// Equal for two texts exactly when they name the same shortcut; never fails.
std::string conflict_key(std::string_view text);

// The non-empty pieces between "+" signs, each trimmed of white space, produced
// lazily. The pieces are views into the text, which must outlive the range.
// A plain view_base tag: view_interface's constrained members cannot be checked
// on the unfinished class by every compiler.
class ShortcutTokens : public std::ranges::view_base {
public:
    class iterator {
    public:
        using value_type = std::string_view;
        using difference_type = std::ptrdiff_t;
        using iterator_concept = std::forward_iterator_tag;

        iterator() = default;
        std::string_view operator*() const { return token_; }
        iterator& operator++();
        iterator operator++(int) {
            iterator before = *this;
            ++*this;
            return before;
        }
        bool operator==(const iterator& other) const {
            return token_.data() == other.token_.data() && next_ == other.next_;
        }

    private:
        friend class ShortcutTokens;
        static constexpr std::size_t no_more = std::string_view::npos;
        std::string_view text_;
        std::string_view token_;
        std::size_t next_ = no_more;  // where the piece after token_ starts
    };

    ShortcutTokens() = default;
    explicit ShortcutTokens(std::string_view text) : text_(text) {}
    iterator begin() const;
    iterator end() const { return iterator{}; }

private:
    std::string_view text_;
};

ShortcutTokens shortcut_tokens(std::string_view text);

}  // namespace pictorn
