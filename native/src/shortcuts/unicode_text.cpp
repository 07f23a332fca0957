#include "shortcuts/unicode_text.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "shortcuts/unicode_tables.h"
#include "utf8.h"

namespace pictorn::unicode {
namespace {

using utf8::Decoded;
using utf8::not_a_code_point;

constexpr char32_t capital_sigma = 0x03A3;

bool in_ranges(const tables::CodeRange* ranges, std::size_t count, char32_t cp) {
    const auto* end = ranges + count;
    const auto* hit = std::lower_bound(ranges, end, cp,
                                       [](const tables::CodeRange& r, char32_t c) { return r.last < c; });
    return hit != end && hit->first <= cp;
}

bool is_case_ignorable(char32_t cp) {
    return in_ranges(tables::case_ignorable_ranges, tables::case_ignorable_range_count, cp);
}

bool is_cased(char32_t cp) { return in_ranges(tables::cased_ranges, tables::cased_range_count, cp); }

char32_t simple_lower(char32_t cp) {
    const auto* end = tables::lower_runs + tables::lower_run_count;
    const auto* run = std::lower_bound(tables::lower_runs, end, cp,
                                       [](const tables::LowerRun& r, char32_t c) { return r.last < c; });
    if (run == end || run->first > cp || (cp - run->first) % run->step != 0) return cp;
    return static_cast<char32_t>(static_cast<std::int64_t>(cp) + run->delta);
}

const char* expanded_lower(char32_t cp) {
    for (std::size_t i = 0; i < tables::lower_expansion_count; ++i) {
        if (tables::lower_expansions[i].code_point == cp) return tables::lower_expansions[i].lower;
    }
    return nullptr;
}

// Final_Sigma: a cased letter before (case-ignorables skipped) and none after.
template <class It>
bool cased_after_ignorables(It from, It to) {
    for (; from != to; ++from) {
        if (from->code_point == not_a_code_point) return false;
        if (!is_case_ignorable(from->code_point)) return is_cased(from->code_point);
    }
    return false;
}

}  // namespace

bool is_white_space(char32_t cp) {
    switch (cp) {
        case 0x0009: case 0x000A: case 0x000B: case 0x000C: case 0x000D:
        case 0x0020: case 0x0085: case 0x00A0: case 0x1680:
        case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
            return true;
        default:
            return cp >= 0x2000 && cp <= 0x200A;
    }
}

std::string_view trim_white_space(std::string_view text) {
    std::size_t begin = text.size();
    std::size_t end = 0;
    for (std::size_t at = 0; at < text.size();) {
        const Decoded d = utf8::decode(text, at);
        if (!is_white_space(d.code_point)) {
            begin = std::min(begin, at);
            end = at + d.length;
        }
        at += d.length;
    }
    return begin < end ? text.substr(begin, end - begin) : std::string_view{};
}

std::string to_lower(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        for (char c : text) out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        return out;
    }
    std::vector<Decoded> chars;
    for (std::size_t at = 0; at < text.size();) {
        chars.push_back(utf8::decode(text, at));
        at += chars.back().length;
    }
    std::size_t at = 0;
    for (std::size_t i = 0; i < chars.size(); at += chars[i].length, ++i) {
        const char32_t cp = chars[i].code_point;
        if (cp == not_a_code_point) {
            out += text[at];
        } else if (cp == capital_sigma) {
            const bool final_sigma =
                cased_after_ignorables(chars.rbegin() + static_cast<std::ptrdiff_t>(chars.size() - i), chars.rend()) &&
                !cased_after_ignorables(chars.begin() + static_cast<std::ptrdiff_t>(i + 1), chars.end());
            utf8::append(out, final_sigma ? 0x03C2 : 0x03C3);
        } else if (const char* expansion = expanded_lower(cp)) {
            out += expansion;
        } else {
            utf8::append(out, simple_lower(cp));
        }
    }
    return out;
}

}  // namespace pictorn::unicode
