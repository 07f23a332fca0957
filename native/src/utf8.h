#pragma once
// UTF-8 checks, decoding and encoding, and the conversions to and from UTF-16
// that the Windows side needs. Strict UTF-8 throughout: no overlong forms, no
// surrogates, nothing above U+10FFFF.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace pictorn::utf8 {

inline constexpr char32_t not_a_code_point = 0xFFFFFFFF;
inline constexpr char32_t replacement_character = 0xFFFD;

// What starts at a byte: a code point and its length in bytes, or, when the
// byte starts no valid sequence, not_a_code_point and length 1.
struct Decoded {
    char32_t code_point;
    std::size_t length;
};

inline Decoded decode(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80) return {lead, 1};
    std::size_t length;
    char32_t value;
    char32_t minimum;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, value = lead & 0x1F, minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, value = lead & 0x0F, minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, value = lead & 0x07, minimum = 0x10000;
    } else {
        return {not_a_code_point, 1};
    }
    if (text.size() - at < length) return {not_a_code_point, 1};
    for (std::size_t i = 1; i < length; ++i) {
        const unsigned char next = byte(at + i);
        if ((next & 0xC0) != 0x80) return {not_a_code_point, 1};
        value = (value << 6) | (next & 0x3F);
    }
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        return {not_a_code_point, 1};
    }
    return {value, length};
}

inline bool is_valid(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        if (static_cast<unsigned char>(text[at]) < 0x80) {
            ++at;
            continue;
        }
        const Decoded decoded = decode(text, at);
        if (decoded.code_point == not_a_code_point) return false;
        at += decoded.length;
    }
    return true;
}

inline void append(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// The text with every byte that starts no valid sequence replaced by U+FFFD,
// for names the system hands us without promising an encoding.
inline std::string repaired(std::string_view text) {
    if (is_valid(text)) return std::string(text);
    std::string out;
    out.reserve(text.size() + 8);
    for (std::size_t at = 0; at < text.size();) {
        const Decoded decoded = decode(text, at);
        if (decoded.code_point == not_a_code_point) {
            append(out, replacement_character);
        } else {
            out.append(text.substr(at, decoded.length));
        }
        at += decoded.length;
    }
    return out;
}

// UTF-16 in any 16-bit unit type (char16_t, or wchar_t on Windows).

// Each byte that starts no valid sequence becomes U+FFFD.
template <class Unit = char16_t>
std::basic_string<Unit> to_utf16(std::string_view text) {
    static_assert(sizeof(Unit) == 2);
    std::basic_string<Unit> out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const Decoded decoded = decode(text, at);
        at += decoded.length;
        const char32_t c = decoded.code_point == not_a_code_point ? replacement_character : decoded.code_point;
        if (c < 0x10000) {
            out += static_cast<Unit>(c);
        } else {
            out += static_cast<Unit>(0xD800 + ((c - 0x10000) >> 10));
            out += static_cast<Unit>(0xDC00 + ((c - 0x10000) & 0x3FF));
        }
    }
    return out;
}

// What an unpaired surrogate does to the text: makes it invalid (nullopt), or
// stands as U+FFFD.
enum class UnpairedSurrogate { invalid, replaced };

template <class Unit>
std::optional<std::string> from_utf16(std::basic_string_view<Unit> text, UnpairedSurrogate rule) {
    static_assert(sizeof(Unit) == 2);
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char32_t unit = static_cast<char16_t>(text[i]);
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size()) {
            const char32_t next = static_cast<char16_t>(text[i + 1]);
            if (next >= 0xDC00 && next <= 0xDFFF) {
                append(out, 0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00));
                ++i;
                continue;
            }
        }
        if (unit >= 0xD800 && unit <= 0xDFFF) {
            if (rule == UnpairedSurrogate::invalid) return std::nullopt;
            append(out, replacement_character);
        } else {
            append(out, unit);
        }
    }
    return out;
}

}  // namespace pictorn::utf8
