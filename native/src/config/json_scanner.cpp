/*
 * Takes JSON text apart byte by byte for the reader built on it, decoding the strings and numbers
 * that reader wants and stepping over values it does not. The methods share the text, the position
 * index_ and one error: a failing method stores a message, notes in placed_ whether it has a
 * position, and returns false or an empty optional. Several methods expect their caller to have
 * consumed the opening quote, the minus sign or the first letter. A number with a fraction, an
 * exponent or too many digits ends in from_parts, where its significand and power of ten become a
 * double.
 */
#include "config/json_scanner.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <vector>

#include "config/json_describe.h"
#include "utf8.h"

namespace pictorn::json_text {
namespace {

// The powers of ten that scale a parsed significand, read from their decimal
// texts so that each is the nearest double.
const std::array<double, 309>& powers_of_ten() {
    // Built on the first call and shared from then on. Entry i is 10^i; the last, 1e308, is the
    // largest power of ten a double can hold.
    static const std::array<double, 309> table = [] {
        std::array<double, 309> powers{};
        for (size_t i = 0; i < powers.size(); ++i) {
            const std::string text = "1e" + std::to_string(i);
            std::from_chars(text.data(), text.data() + text.size(), powers[i]);
        }
        return powers;
    }();
    return table;
}

// a * 10 + b would exceed `limit`
template <class T>
bool overflows(T a, T b, T limit) {
    // Compares before multiplying, so the test itself cannot overflow; b must be a single digit.
    // For UINT64_MAX, a = 1844674407370955161 still takes a 5 but not a 6.
    return a >= limit / 10 && (a > limit / 10 || b > limit % 10);
}

// Gives -1 for a byte that is not a hex digit, which read_hex_escape tests for.
int hex_value(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string JsonNumber::description() const {
    // The kind decides which of the number's fields is read; the others hold plain zeros.
    switch (kind) {
        case Kind::unsigned_integer: return json_describe::integer(u);
        case Kind::signed_integer: return json_describe::integer(i);
        case Kind::floating: break;
    }
    return json_describe::floating(f);
}

// " at line L column C" for the position just behind `consumed` bytes.
std::string JsonScanner::position_text(size_t consumed) const {
    const std::string_view before = text_.substr(0, consumed);
    const size_t last_feed = before.rfind('\n');
    const size_t line_start = last_feed == std::string_view::npos ? 0 : last_feed + 1;
    size_t line = 1;
    // Stops at line_start, so the feed that ended the previous line is counted too.
    for (size_t k = 0; k < line_start; ++k)
        if (text_[k] == '\n') ++line;
    return " at line " + std::to_string(line) + " column " +
           std::to_string(consumed - line_start);
}

// The fault is the byte just consumed (or the end of the text).
bool JsonScanner::fail_at_consumed(std::string_view message) {
    error_ = std::string(message) + position_text(index_);
    placed_ = true;
    return false;
}

// The fault is the next byte (or, at the end, the last one).
bool JsonScanner::fail_at_peek(std::string_view message) {
    error_ = std::string(message) + position_text(std::min(text_.size(), index_ + 1));
    placed_ = true;
    return false;
}

std::string JsonScanner::message_at_peek(std::string_view message) const {
    // Leaves error_ and placed_ alone, so TextReader can look for a closing bracket after a
    // failure without losing the first fault.
    return std::string(message) + position_text(std::min(text_.size(), index_ + 1));
}

// An error whose position is already in its text.
bool JsonScanner::fail_placed(std::string message) {
    error_ = std::move(message);
    placed_ = true;
    return false;
}

// A record error; its position is added where the record's reading ends.
bool JsonScanner::fail_unplaced(std::string message) {
    error_ = std::move(message);
    // Marks the message as still lacking a position, so that a later place_error adds one from
    // wherever reading has got to by then.
    placed_ = false;
    return false;
}

void JsonScanner::place_error() {
    // Does nothing for a placed message, so it may be called at every level of nesting. The
    // argument is a view of error_ itself; fail_at_peek finishes the new text in a temporary
    // before assigning it.
    if (!placed_) fail_at_peek(error_);
}

// The caller has consumed the first letter. The wrong byte is consumed before it is reported, so
// in `trUe` column 3 is named. What comes behind the word is not checked here.
bool JsonScanner::read_ident(std::string_view rest) {
    for (const char expected : rest) {
        const int c = next();
        if (c == kEnd) return fail_at_consumed("EOF while parsing a value");
        if (c != static_cast<unsigned char>(expected)) return fail_at_consumed("expected ident");
    }
    return true;
}

// After the opening quote; stops behind the closing one.
bool JsonScanner::read_string_body(std::string& out) {
    for (;;) {
        // An escaped quote is consumed by read_escape, so a quote met in this loop ends the
        // string.
        if (index_ == text_.size()) return fail_at_consumed("EOF while parsing a string");
        const auto c = static_cast<unsigned char>(text_[index_]);
        ++index_;
        if (c == '"') {
            // Bytes from 0x80 up are copied unchecked and the whole of out is tested once at the
            // end, so bad UTF-8 is reported at the closing quote and not where it stands.
            if (!utf8::is_valid(out)) return fail_at_consumed("invalid unicode code point");
            return true;
        }
        if (c == '\\') {
            // The comparison below works on an unsigned byte; a signed one would take the bytes of
            // multi-byte characters for control characters.
            if (!read_escape(out)) return false;
        } else if (c < 0x20) {
            return fail_at_consumed(
                "control character (\\u0000-\\u001F) found while parsing a string");
        } else {
            out += static_cast<char>(c);
        }
    }
}

bool JsonScanner::read_escape(std::string& out) {
    // The backslash is already consumed, and next takes the letter behind it, so an unknown escape
    // is reported at that letter.
    const int c = next();
    switch (c) {
        case kEnd: return fail_at_consumed("EOF while parsing a string");
        case '"': out += '"'; return true;
        case '\\': out += '\\'; return true;
        case '/': out += '/'; return true;
        case 'b': out += '\b'; return true;
        case 'f': out += '\f'; return true;
        case 'n': out += '\n'; return true;
        case 'r': out += '\r'; return true;
        case 't': out += '\t'; return true;
        case 'u': return read_unicode_escape(out);
        default: return fail_at_consumed("invalid escape");
    }
}

std::optional<uint16_t> JsonScanner::read_hex_escape() {
    // With fewer than four bytes left, the position moves to the end of the text, so the end is
    // reported even if one of the remaining bytes is no hex digit.
    if (text_.size() - index_ < 4) {
        index_ = text_.size();
        fail_at_consumed("EOF while parsing a string");
        return std::nullopt;
    }
    uint16_t value = 0;
    for (int k = 0; k < 4; ++k) {
        const int digit = hex_value(static_cast<unsigned char>(text_[index_]));
        // Advanced before the check, so that the error names the bad digit itself.
        ++index_;
        if (digit < 0) {
            fail_at_consumed("invalid escape");
            return std::nullopt;
        }
        // Each digit moves the earlier ones up by four bits: `00e9` runs through 0, 0, 0xE and
        // ends at 0xE9.
        value = static_cast<uint16_t>((value << 4) | digit);
    }
    return value;
}

// After "\u": one code point, a surrogate pair counting as one.
bool JsonScanner::read_unicode_escape(std::string& out) {
    // The result is a 16-bit unit, which is a whole code point unless it lies in the surrogate
    // range 0xD800 to 0xDFFF.
    const auto first = read_hex_escape();
    if (!first) return false;
    char32_t code_point = *first;
    if (*first >= 0xDC00 && *first <= 0xDFFF)
        return fail_at_consumed("lone leading surrogate in hex escape");
    if (*first >= 0xD800 && *first <= 0xDBFF) {
        // A high surrogate counts only together with a second escape directly behind it, so any
        // other byte in place of the backslash or the u is a fault.
        for (const char expected : {'\\', 'u'}) {
            if (index_ == text_.size()) return fail_at_consumed("EOF while parsing a string");
            const char c = text_[index_++];
            if (c != expected) return fail_at_consumed("unexpected end of hex escape");
        }
        const auto second = read_hex_escape();
        if (!second) return false;
        if (*second < 0xDC00 || *second > 0xDFFF)
            return fail_at_consumed("lone leading surrogate in hex escape");
        // Each half carries ten bits above 0x10000: D83D and DE00 give 0x10000 + 0xF400 + 0x200 =
        // 0x1F600.
        code_point = 0x10000 + ((static_cast<char32_t>(*first) - 0xD800) << 10) +
                     (static_cast<char32_t>(*second) - 0xDC00);
    }
    utf8::append(out, code_point);
    return true;
}

// The caller has consumed a minus sign, if there was one, and passes false for it; the first digit
// is still unread.
std::optional<JsonNumber> JsonScanner::read_number(bool positive) {
    const int c = next();
    if (c == kEnd) {
        fail_at_consumed("EOF while parsing a value");
        return std::nullopt;
    }
    // A zero may not be followed by another digit, so `01` is refused, while `0.5` and `0e1` go on
    // in number_after_integer.
    if (c == '0') {
        const int after = peek_or_null();
        if (after >= '0' && after <= '9') {
            fail_at_peek("invalid number");
            return std::nullopt;
        }
        return number_after_integer(positive, 0);
    }
    if (c < '1' || c > '9') {
        fail_at_consumed("invalid number");
        return std::nullopt;
    }
    uint64_t significand = static_cast<uint64_t>(c - '0');
    for (;;) {
        const int d = peek_or_null();
        if (d < '0' || d > '9') return number_after_integer(positive, significand);
        const auto digit = static_cast<uint64_t>(d - '0');
        // The digit that does not fit is left unread; long_integer consumes it and counts it in
        // the scale.
        if (overflows(significand, digit, UINT64_MAX)) return long_integer(positive, significand);
        eat();
        significand = significand * 10 + digit;
    }
}

std::optional<JsonNumber> JsonScanner::as_float(std::optional<double> value) {
    // An empty value means the error is already stored, so it is only passed on.
    if (!value) return std::nullopt;
    return JsonNumber{JsonNumber::Kind::floating, 0, 0, *value};
}

std::optional<JsonNumber> JsonScanner::number_after_integer(bool positive, uint64_t significand) {
    const int c = peek_or_null();
    if (c == '.') return as_float(decimal(positive, significand, 0));
    if (c == 'e' || c == 'E') return as_float(exponent(positive, significand, 0));
    if (positive) return JsonNumber{JsonNumber::Kind::unsigned_integer, significand, 0, 0};
    // The subtraction wraps, and its sign shows whether the result fits: 9223372036854775808
    // becomes the smallest int64_t, while 9223372036854775809 wraps to a positive number.
    const auto negated = static_cast<int64_t>(0 - significand);
    // Below the smallest 64-bit integer, and -0, are kept as floating point.
    if (negated >= 0)
        return JsonNumber{JsonNumber::Kind::floating, 0, 0, -static_cast<double>(significand)};
    return JsonNumber{JsonNumber::Kind::signed_integer, 0, negated, 0};
}

// The integer part no longer fits in 64 bits: further digits only scale it.
std::optional<JsonNumber> JsonScanner::long_integer(bool positive, uint64_t significand) {
    // Counts the digits that are consumed but not stored. The result is floating point even when
    // the text has neither fraction nor exponent.
    int32_t scale = 0;
    for (;;) {
        const int c = peek_or_null();
        if (c >= '0' && c <= '9') {
            eat();
            ++scale;
        } else if (c == '.') {
            return as_float(decimal(positive, significand, scale));
        } else if (c == 'e' || c == 'E') {
            return as_float(exponent(positive, significand, scale));
        } else {
            return as_float(from_parts(positive, significand, scale));
        }
    }
}

// scale_before holds the digits long_integer dropped, and scale_after falls by one for each
// fraction digit kept. `12.5` becomes significand 125 with scale -1.
std::optional<double> JsonScanner::decimal(bool positive, uint64_t significand, int32_t scale_before) {
    eat();  // '.'
    int32_t scale_after = 0;
    for (;;) {
        const int c = peek_or_null();
        if (c < '0' || c > '9') break;
        const auto digit = static_cast<uint64_t>(c - '0');
        if (overflows(significand, digit, UINT64_MAX)) {
            // Digits beyond 64 bits of precision are dropped.
            while (peek_or_null() >= '0' && peek_or_null() <= '9') eat();
            const int after = peek_or_null();
            // The dropped digits leave the scale alone, since they would only have added places
            // behind those kept.
            if (after == 'e' || after == 'E')
                return exponent(positive, significand, scale_before + scale_after);
            return from_parts(positive, significand, scale_before + scale_after);
        }
        eat();
        significand = significand * 10 + digit;
        --scale_after;
    }
    // At least one digit must follow the point, so `1.` fails here; the message depends on whether
    // the text ends there.
    if (scale_after == 0) {
        fail_at_peek(peek() == kEnd ? "EOF while parsing a value" : "invalid number");
        return std::nullopt;
    }
    const int c = peek_or_null();
    if (c == 'e' || c == 'E') return exponent(positive, significand, scale_before + scale_after);
    return from_parts(positive, significand, scale_before + scale_after);
}

// The scale comes from the digits already read and is added to the written exponent: `2.5e3`
// arrives with 25 and -1, totals 2, and gives 25 x 100 = 2500.
std::optional<double> JsonScanner::exponent(bool positive, uint64_t significand, int32_t scale) {
    eat();  // 'e'
    bool positive_exponent = true;
    if (peek_or_null() == '+') {
        eat();
    } else if (peek_or_null() == '-') {
        eat();
        positive_exponent = false;
    }
    // One digit is required behind the optional sign, so `1e` and `1e+` are refused.
    const int first = next();
    if (first == kEnd) {
        fail_at_consumed("EOF while parsing a value");
        return std::nullopt;
    }
    if (first < '0' || first > '9') {
        fail_at_consumed("invalid number");
        return std::nullopt;
    }
    int32_t value = first - '0';
    for (;;) {
        const int c = peek_or_null();
        if (c < '0' || c > '9') break;
        eat();
        const int32_t digit = c - '0';
        if (overflows(value, digit, INT32_MAX)) {
            // An exponent beyond 32 bits: out of range, or zero.
            if (significand != 0 && positive_exponent) {
                fail_at_consumed("number out of range");
                return std::nullopt;
            }
            while (peek_or_null() >= '0' && peek_or_null() <= '9') eat();
            // A zero significand or a hugely negative exponent gives zero, with its sign kept. The
            // rest of the digits are consumed first, so that the caller continues behind the
            // number.
            return positive ? 0.0 : -0.0;
        }
        value = value * 10 + digit;
    }
    // Added in 64 bits because two 32-bit values may exceed the range. Clamping keeps the outcome,
    // as from_parts turns both extremes into an error or zero.
    const int64_t total =
        positive_exponent ? int64_t{scale} + value : int64_t{scale} - value;
    const auto clamped = static_cast<int32_t>(
        std::max<int64_t>(INT32_MIN, std::min<int64_t>(INT32_MAX, total)));
    return from_parts(positive, significand, clamped);
}

std::optional<double> JsonScanner::from_parts(bool positive, uint64_t significand, int32_t scale) {
    const auto& powers = powers_of_ten();
    double value = static_cast<double>(significand);
    for (;;) {
        // The negation is done on the unsigned value, because -INT32_MIN does not fit in int32_t.
        const uint32_t magnitude = scale < 0 ? 0u - static_cast<uint32_t>(scale)
                                             : static_cast<uint32_t>(scale);
        if (magnitude < powers.size()) {
            if (scale >= 0) {
                value *= powers[magnitude];
                // A power within the table can still push the product past the largest double, as
                // in 10 x 1e308.
                if (std::isinf(value)) {
                    fail_at_consumed("number out of range");
                    return std::nullopt;
                }
            } else {
                value /= powers[magnitude];
            }
            break;
        }
        // Zero stays zero at any scale, so `0e999` is accepted. This also ends the loop when
        // repeated division has underflowed.
        if (value == 0.0) break;
        // The significand is at least 1 here and the scale at least 309, so the number is beyond
        // the range of a double.
        if (scale >= 0) {
            fail_at_consumed("number out of range");
            return std::nullopt;
        }
        // Scales below the table are worked off in steps: -320 divides by 1e308, leaves -12, and
        // the next round divides by 1e12.
        value /= 1e308;
        scale += 308;
    }
    return positive ? value : -value;
}

// Reads past one value of any depth without recursion.
bool JsonScanner::skip_value() {
    // Holds the open brackets in place of a call stack, so nesting depth uses heap memory. current
    // is the innermost bracket while one of its values is being read.
    std::vector<char> enclosing;  // open brackets outside the current one
    std::optional<char> current;
    for (;;) {
        const int c = skip_whitespace();
        std::optional<char> opened;
        switch (c) {
            case kEnd: return fail_at_peek("EOF while parsing a value");
            case 'n': eat(); if (!read_ident("ull")) return false; break;
            case 't': eat(); if (!read_ident("rue")) return false; break;
            case 'f': eat(); if (!read_ident("alse")) return false; break;
            case '-': eat(); if (!skip_number()) return false; break;
            case '0': case '1': case '2': case '3': case '4':
            case '5': case '6': case '7': case '8': case '9':
                if (!skip_number()) return false;
                break;
            case '"': eat(); if (!skip_string_body()) return false; break;
            case '[':
            case '{':
                // The container being read becomes an outer one; the new bracket is handled
                // through opened and becomes current at the end of the round.
                if (current) enclosing.push_back(*current);
                current.reset();
                eat();
                opened = static_cast<char>(c);
                break;
            default: return fail_at_peek("expected value");
        }

        bool accept_comma;
        char frame;
        if (opened) {
            // Directly behind an opening bracket a comma is not allowed. It is left in place and
            // then refused as a value in an array or as a key in an object.
            accept_comma = false;
            frame = *opened;
        } else if (current) {
            accept_comma = true;
            frame = *current;
            current.reset();
        } else if (!enclosing.empty()) {
            accept_comma = true;
            frame = enclosing.back();
            enclosing.pop_back();
        } else {
            return true;  // a scalar on its own
        }

        // Close every bracket that ends here; stop before the next value.
        for (;;) {
            const int d = skip_whitespace();
            // After the comma a new value must come: `[1,]` fails as "expected value" at the top
            // of the loop, and `{"a":1,}` fails at the key check below.
            if (d == ',' && accept_comma) {
                eat();
                break;
            }
            const bool closes = (d == ']' && frame == '[') || (d == '}' && frame == '{');
            if (!closes) {
                if (d == kEnd)
                    return fail_at_peek(frame == '[' ? "EOF while parsing a list"
                                                     : "EOF while parsing an object");
                if (accept_comma)
                    return fail_at_peek(frame == '[' ? "expected `,` or `]`"
                                                     : "expected `,` or `}`");
                // The container was just opened and is not empty, so its first value or key is
                // read next.
                break;
            }
            eat();
            // The outermost bracket is closed and the value is complete; what follows it belongs
            // to the caller. In `[{"a":1}]` the brace restores '[' as the frame and the last
            // bracket ends here.
            if (enclosing.empty()) return true;
            frame = enclosing.back();
            enclosing.pop_back();
            // The container just closed is itself a finished value of the one around it, so a
            // comma may follow.
            accept_comma = true;
        }

        // Inside an object the key and colon are consumed here, so the top of the outer loop meets
        // a value in both kinds of container.
        if (frame == '{') {
            const int k = skip_whitespace();
            if (k == kEnd) return fail_at_peek("EOF while parsing an object");
            if (k != '"') return fail_at_peek("key must be a string");
            eat();
            if (!skip_string_body()) return false;
            const int colon = skip_whitespace();
            if (colon == kEnd) return fail_at_peek("EOF while parsing an object");
            if (colon != ':') return fail_at_peek("expected `:`");
            eat();
        }
        current = frame;
    }
}

// Checks escapes and control characters but builds no text, so UTF-8 validity and the pairing of
// surrogates are not examined.
bool JsonScanner::skip_string_body() {
    for (;;) {
        if (index_ == text_.size()) return fail_at_consumed("EOF while parsing a string");
        const auto c = static_cast<unsigned char>(text_[index_]);
        ++index_;
        if (c == '"') return true;
        if (c == '\\') {
            // The byte behind the backslash is consumed together with it, so an escaped quote does
            // not end the string.
            const int e = next();
            switch (e) {
                case kEnd: return fail_at_consumed("EOF while parsing a string");
                case '"': case '\\': case '/': case 'b': case 'f': case 'n': case 'r': case 't':
                    break;
                case 'u':
                    // Any four hex digits will do in a value that is dropped.
                    if (!read_hex_escape()) return false;
                    break;
                default: return fail_at_consumed("invalid escape");
            }
        } else if (c < 0x20) {
            return fail_at_consumed(
                "control character (\\u0000-\\u001F) found while parsing a string");
        }
    }
}

// The grammar of a number, without its value.
bool JsonScanner::skip_number() {
    // As in read_number, the caller has consumed any minus sign. At the end of the text c becomes
    // 0 and leads to "invalid number", where read_number reports the end of the text.
    const int c = index_ < text_.size() ? next() : 0;
    if (c == '0') {
        const int after = peek_or_null();
        if (after >= '0' && after <= '9') return fail_at_peek("invalid number");
    } else if (c >= '1' && c <= '9') {
        while (peek_or_null() >= '0' && peek_or_null() <= '9') eat();
    } else {
        return fail_at_consumed("invalid number");
    }
    if (peek_or_null() == '.') {
        eat();
        // The grammar asks for a digit behind the point, so `1.` is refused here as well.
        bool digits = false;
        while (peek_or_null() >= '0' && peek_or_null() <= '9') {
            eat();
            digits = true;
        }
        if (!digits) return fail_at_peek("invalid number");
    }
    const int e = peek_or_null();
    if (e == 'e' || e == 'E') {
        eat();
        if (peek_or_null() == '+' || peek_or_null() == '-') eat();
        // The exponent needs a digit too, but its size is not judged: `1e999` passes in a foreign
        // member, while read_number calls it out of range.
        const int first = index_ < text_.size() ? next() : 0;
        if (first < '0' || first > '9') return fail_at_consumed("invalid number");
        while (peek_or_null() >= '0' && peek_or_null() <= '9') eat();
    }
    return true;
}

}  // namespace pictorn::json_text
