#include "config/json_text.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include <nlohmann/json.hpp>

namespace pictorn {
namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

bool needs_escape(unsigned char byte) { return byte < 0x20 || byte == '"' || byte == '\\'; }

void append_escape(std::string& out, unsigned char byte) {
    switch (byte) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case 0x08: out += "\\b"; break;
        case 0x09: out += "\\t"; break;
        case 0x0A: out += "\\n"; break;
        case 0x0C: out += "\\f"; break;
        case 0x0D: out += "\\r"; break;
        default:
            out += "\\u00";
            out += kHexDigits[byte >> 4];
            out += kHexDigits[byte & 0xF];
    }
}

// True when none of the eight bytes needs an escape (each test is exact about
// whether some byte matches, which is all that is asked here).
bool plain_word(uint64_t word) {
    constexpr uint64_t ones = 0x0101010101010101, highs = 0x8080808080808080;
    const auto has_below = [&](uint64_t v, uint64_t n) { return (v - ones * n) & ~v & highs; };
    return !(has_below(word, 0x20) | has_below(word ^ (ones * '"'), 1) | has_below(word ^ (ones * '\\'), 1));
}

}  // namespace

// Copies runs between escapes whole, scanning eight bytes at a time: a
// multi-megabyte data URL has no escapes at all.
void append_json_string(std::string& out, std::string_view text) {
    out += '"';
    size_t run = 0;
    size_t i = 0;
    while (i < text.size()) {
        if (text.size() - i >= 8) {
            uint64_t word;
            std::memcpy(&word, text.data() + i, 8);
            if (plain_word(word)) {
                i += 8;
                continue;
            }
        }
        const size_t end = std::min(text.size(), i + 8);
        for (; i < end; ++i) {
            const auto byte = static_cast<unsigned char>(text[i]);
            if (!needs_escape(byte)) continue;
            out.append(text.data() + run, i - run);
            append_escape(out, byte);
            run = i + 1;
        }
    }
    out.append(text.data() + run, text.size() - run);
    out += '"';
}

void append_json_number(std::string& out, double value) {
    if (!std::isfinite(value)) {
        append_json_null(out);
        return;
    }
    out += nlohmann::json(value).dump();
}

}  // namespace pictorn
