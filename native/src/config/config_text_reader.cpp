// The strict one-pass reader of config.json. It builds the record straight from
// the text, skips foreign members without building anything, and reports the
// first fault with its line and column:
// - a syntax error names the byte at which the fault was found;
// - a record error (missing, repeated or mistyped member, short array) names
//   the first byte not yet consumed when it is reported.
// A byte is named by its line (1 + line feeds before it) and its column (its
// place in the line from 1; a line feed counts as column 0 of the next line).
// At the end of the text the last byte is named, and an empty text is 1:0.
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

#include "config/config_json.h"
#include "config/config_schema.h"
#include "config/json_describe.h"
#include "config/utf8.h"

namespace pictorn {
namespace {

using config_schema::Kind;
using config_schema::Member;
using config_schema::Record;

constexpr int kEnd = -1;

// The powers of ten that scale a parsed significand, read from their decimal
// texts so that each is the nearest double.
const std::array<double, 309>& powers_of_ten() {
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

struct Number {
    enum class Kind { unsigned_integer, signed_integer, floating } kind;
    uint64_t u = 0;
    int64_t i = 0;
    double f = 0;

    std::string description() const {
        switch (kind) {
            case Kind::unsigned_integer: return json_describe::integer(u);
            case Kind::signed_integer: return json_describe::integer(i);
            case Kind::floating: break;
        }
        return json_describe::floating(f);
    }
};

// a * 10 + b would exceed `limit`
template <class T>
bool overflows(T a, T b, T limit) {
    return a >= limit / 10 && (a > limit / 10 || b > limit % 10);
}

int hex_value(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

class TextReader {
public:
    explicit TextReader(std::string_view text) : text_(text) {}

    Result<AppConfig> read() {
        AppConfig config;
        if (!read_record(config_schema::app_config, &config)) return fail(error_);
        if (skip_whitespace() != kEnd) {
            fail_at_peek("trailing characters");
            return fail(error_);
        }
        return config;
    }

private:
    std::string_view text_;
    size_t index_ = 0;
    std::string error_;
    bool placed_ = false;

    // ---- bytes

    int peek() const {
        return index_ < text_.size() ? static_cast<unsigned char>(text_[index_]) : kEnd;
    }
    int peek_or_null() const { return index_ < text_.size() ? peek() : 0; }
    void eat() { ++index_; }
    int next() { return index_ < text_.size() ? static_cast<unsigned char>(text_[index_++]) : kEnd; }

    int skip_whitespace() {
        for (;;) {
            const int c = peek();
            if (c != ' ' && c != '\n' && c != '\t' && c != '\r') return c;
            eat();
        }
    }

    // ---- errors

    // " at line L column C" for the position just behind `consumed` bytes.
    std::string position_text(size_t consumed) const {
        const std::string_view before = text_.substr(0, consumed);
        const size_t last_feed = before.rfind('\n');
        const size_t line_start = last_feed == std::string_view::npos ? 0 : last_feed + 1;
        size_t line = 1;
        for (size_t k = 0; k < line_start; ++k)
            if (text_[k] == '\n') ++line;
        return " at line " + std::to_string(line) + " column " +
               std::to_string(consumed - line_start);
    }

    // The fault is the byte just consumed (or the end of the text).
    bool fail_at_consumed(std::string_view message) {
        error_ = std::string(message) + position_text(index_);
        placed_ = true;
        return false;
    }

    // The fault is the next byte (or, at the end, the last one).
    bool fail_at_peek(std::string_view message) {
        error_ = std::string(message) + position_text(std::min(text_.size(), index_ + 1));
        placed_ = true;
        return false;
    }

    std::string message_at_peek(std::string_view message) const {
        return std::string(message) + position_text(std::min(text_.size(), index_ + 1));
    }

    // A record error; its position is added where the record's reading ends.
    bool fail_unplaced(std::string message) {
        error_ = std::move(message);
        placed_ = false;
        return false;
    }

    void place_error() {
        if (!placed_) fail_at_peek(error_);
    }

    // ---- records

    bool read_record(const Record& record, void* owner) {
        const int c = skip_whitespace();
        if (c == kEnd) return fail_at_peek("EOF while parsing a value");
        bool ok;
        if (c == '[') {
            eat();
            ok = read_positional(record, owner);
            const auto end_error = end_of_array();  // consumed even after a failure
            if (ok && end_error) ok = fail_placed(*end_error);
        } else if (c == '{') {
            eat();
            ok = read_object(record, owner);
            const auto end_error = end_of_object();
            if (ok && end_error) ok = fail_placed(*end_error);
        } else {
            ok = fail_invalid_type(config_schema::expected_text(record));
        }
        if (!ok) place_error();
        return ok;
    }

    bool fail_placed(std::string message) {
        error_ = std::move(message);
        placed_ = true;
        return false;
    }

    bool read_object(const Record& record, void* owner) {
        std::array<bool, 8> seen{};
        bool first = true;
        for (;;) {
            int c = skip_whitespace();
            if (c == '}') break;
            if (c == ',' && !first) {
                eat();
                c = skip_whitespace();
            } else if (c != kEnd) {
                if (!first) return fail_at_peek("expected `,` or `}`");
                first = false;
            } else {
                return fail_at_peek("EOF while parsing an object");
            }
            if (c == '}') return fail_at_peek("trailing comma");
            if (c == kEnd) return fail_at_peek("EOF while parsing a value");
            if (c != '"') return fail_at_peek("key must be a string");
            eat();
            std::string key;
            if (!read_string_body(key)) return false;

            const Member* member = nullptr;
            size_t place = 0;
            for (size_t k = 0; k < record.members.size(); ++k) {
                if (record.members[k].key == key) {
                    member = &record.members[k];
                    place = k;
                }
            }
            if (member && seen[place]) return fail_unplaced("duplicate field `" + key + "`");
            if (!read_colon()) return false;
            if (member) {
                if (!read_member(*member, owner)) return false;
                seen[place] = true;
            } else if (!skip_value()) {
                return false;
            }
        }
        for (size_t k = 0; k < record.members.size(); ++k) {
            if (!seen[k])
                return fail_unplaced("missing field `" + std::string(record.members[k].key) + "`");
        }
        return true;
    }

    bool read_positional(const Record& record, void* owner) {
        bool first = true;
        for (size_t k = 0; k < record.members.size(); ++k) {
            int c = skip_whitespace();
            if (c == ']')
                return fail_unplaced(
                    json_describe::invalid_length(k, config_schema::length_text(record)));
            if (c == ',' && !first) {
                eat();
                c = skip_whitespace();
            } else if (c != kEnd) {
                if (!first) return fail_at_peek("expected `,` or `]`");
                first = false;
            } else {
                return fail_at_peek("EOF while parsing a list");
            }
            if (c == ']') return fail_at_peek("trailing comma");
            if (c == kEnd) return fail_at_peek("EOF while parsing a value");
            if (!read_member(record.members[k], owner)) return false;
        }
        return true;
    }

    std::optional<std::string> end_of_object() {
        const int c = skip_whitespace();
        if (c == '}') {
            eat();
            return std::nullopt;
        }
        if (c == ',') return message_at_peek("trailing comma");
        if (c == kEnd) return message_at_peek("EOF while parsing an object");
        return message_at_peek("trailing characters");
    }

    std::optional<std::string> end_of_array() {
        const int c = skip_whitespace();
        if (c == ']') {
            eat();
            return std::nullopt;
        }
        if (c == ',') {
            eat();
            // More elements than the record has members.
            if (skip_whitespace() == ']') return message_at_peek("trailing comma");
            return message_at_peek("trailing characters");
        }
        if (c == kEnd) return message_at_peek("EOF while parsing a list");
        return message_at_peek("trailing characters");
    }

    bool read_colon() {
        const int c = skip_whitespace();
        if (c == ':') {
            eat();
            return true;
        }
        if (c == kEnd) return fail_at_peek("EOF while parsing an object");
        return fail_at_peek("expected `:`");
    }

    bool read_member(const Member& member, void* owner) {
        switch (member.kind) {
            case Kind::flag: return read_flag(config_schema::flag_of(member, owner));
            case Kind::text: return read_text(config_schema::text_of(member, owner));
            case Kind::record: return read_record(*member.record, member.field(owner));
        }
        return false;
    }

    bool read_flag(bool& flag) {
        const int c = skip_whitespace();
        if (c == kEnd) return fail_at_peek("EOF while parsing a value");
        if (c == 't') {
            eat();
            if (!read_ident("rue")) return false;
            flag = true;
            return true;
        }
        if (c == 'f') {
            eat();
            if (!read_ident("alse")) return false;
            flag = false;
            return true;
        }
        fail_invalid_type("a boolean");
        place_error();
        return false;
    }

    bool read_text(std::string& text) {
        const int c = skip_whitespace();
        if (c == kEnd) return fail_at_peek("EOF while parsing a value");
        if (c == '"') {
            eat();
            text.clear();
            return read_string_body(text);
        }
        fail_invalid_type("a string");
        place_error();
        return false;
    }

    // Reads past the value at the current place to name it in an "invalid
    // type" error (arrays and objects are named before their bracket is read).
    // Always returns false; a syntax error inside the value wins.
    bool fail_invalid_type(std::string_view expected) {
        std::string found;
        switch (peek_or_null()) {
            case 'n':
                eat();
                if (!read_ident("ull")) return false;
                found = "null";
                break;
            case 't':
                eat();
                if (!read_ident("rue")) return false;
                found = json_describe::boolean(true);
                break;
            case 'f':
                eat();
                if (!read_ident("alse")) return false;
                found = json_describe::boolean(false);
                break;
            case '-': {
                eat();
                std::optional<Number> number = read_number(false);
                if (!number) return false;
                found = number->description();
                break;
            }
            case '0': case '1': case '2': case '3': case '4':
            case '5': case '6': case '7': case '8': case '9': {
                std::optional<Number> number = read_number(true);
                if (!number) return false;
                found = number->description();
                break;
            }
            case '"': {
                eat();
                std::string text;
                if (!read_string_body(text)) return false;
                found = json_describe::string(text);
                break;
            }
            case '[': found = "sequence"; break;
            case '{': found = "map"; break;
            default: return fail_at_peek("expected value");
        }
        return fail_unplaced(json_describe::invalid_type(found, expected));
    }

    bool read_ident(std::string_view rest) {
        for (const char expected : rest) {
            const int c = next();
            if (c == kEnd) return fail_at_consumed("EOF while parsing a value");
            if (c != static_cast<unsigned char>(expected)) return fail_at_consumed("expected ident");
        }
        return true;
    }

    // ---- strings

    // After the opening quote; stops behind the closing one.
    bool read_string_body(std::string& out) {
        for (;;) {
            if (index_ == text_.size()) return fail_at_consumed("EOF while parsing a string");
            const auto c = static_cast<unsigned char>(text_[index_]);
            ++index_;
            if (c == '"') {
                if (!config_utf8::is_valid(out)) return fail_at_consumed("invalid unicode code point");
                return true;
            }
            if (c == '\\') {
                if (!read_escape(out)) return false;
            } else if (c < 0x20) {
                return fail_at_consumed(
                    "control character (\\u0000-\\u001F) found while parsing a string");
            } else {
                out += static_cast<char>(c);
            }
        }
    }

    bool read_escape(std::string& out) {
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

    std::optional<uint16_t> read_hex_escape() {
        if (text_.size() - index_ < 4) {
            index_ = text_.size();
            fail_at_consumed("EOF while parsing a string");
            return std::nullopt;
        }
        uint16_t value = 0;
        for (int k = 0; k < 4; ++k) {
            const int digit = hex_value(static_cast<unsigned char>(text_[index_]));
            ++index_;
            if (digit < 0) {
                fail_at_consumed("invalid escape");
                return std::nullopt;
            }
            value = static_cast<uint16_t>((value << 4) | digit);
        }
        return value;
    }

    // After "\u": one code point, a surrogate pair counting as one.
    bool read_unicode_escape(std::string& out) {
        const auto first = read_hex_escape();
        if (!first) return false;
        char32_t code_point = *first;
        if (*first >= 0xDC00 && *first <= 0xDFFF)
            return fail_at_consumed("lone leading surrogate in hex escape");
        if (*first >= 0xD800 && *first <= 0xDBFF) {
            for (const char expected : {'\\', 'u'}) {
                if (index_ == text_.size()) return fail_at_consumed("EOF while parsing a string");
                const char c = text_[index_++];
                if (c != expected) return fail_at_consumed("unexpected end of hex escape");
            }
            const auto second = read_hex_escape();
            if (!second) return false;
            if (*second < 0xDC00 || *second > 0xDFFF)
                return fail_at_consumed("lone leading surrogate in hex escape");
            code_point = 0x10000 + ((static_cast<char32_t>(*first) - 0xD800) << 10) +
                         (static_cast<char32_t>(*second) - 0xDC00);
        }
        config_utf8::append(out, code_point);
        return true;
    }

    // ---- numbers (only read to describe them in an error)

    std::optional<Number> read_number(bool positive) {
        const int c = next();
        if (c == kEnd) {
            fail_at_consumed("EOF while parsing a value");
            return std::nullopt;
        }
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
            if (overflows(significand, digit, UINT64_MAX)) return long_integer(positive, significand);
            eat();
            significand = significand * 10 + digit;
        }
    }

    std::optional<Number> as_float(std::optional<double> value) {
        if (!value) return std::nullopt;
        return Number{Number::Kind::floating, 0, 0, *value};
    }

    std::optional<Number> number_after_integer(bool positive, uint64_t significand) {
        const int c = peek_or_null();
        if (c == '.') return as_float(decimal(positive, significand, 0));
        if (c == 'e' || c == 'E') return as_float(exponent(positive, significand, 0));
        if (positive) return Number{Number::Kind::unsigned_integer, significand, 0, 0};
        const auto negated = static_cast<int64_t>(0 - significand);
        // Below the smallest 64-bit integer, and -0, are kept as floating point.
        if (negated >= 0)
            return Number{Number::Kind::floating, 0, 0, -static_cast<double>(significand)};
        return Number{Number::Kind::signed_integer, 0, negated, 0};
    }

    // The integer part no longer fits in 64 bits: further digits only scale it.
    std::optional<Number> long_integer(bool positive, uint64_t significand) {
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

    std::optional<double> decimal(bool positive, uint64_t significand, int32_t scale_before) {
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
                if (after == 'e' || after == 'E')
                    return exponent(positive, significand, scale_before + scale_after);
                return from_parts(positive, significand, scale_before + scale_after);
            }
            eat();
            significand = significand * 10 + digit;
            --scale_after;
        }
        if (scale_after == 0) {
            fail_at_peek(peek() == kEnd ? "EOF while parsing a value" : "invalid number");
            return std::nullopt;
        }
        const int c = peek_or_null();
        if (c == 'e' || c == 'E') return exponent(positive, significand, scale_before + scale_after);
        return from_parts(positive, significand, scale_before + scale_after);
    }

    std::optional<double> exponent(bool positive, uint64_t significand, int32_t scale) {
        eat();  // 'e'
        bool positive_exponent = true;
        if (peek_or_null() == '+') {
            eat();
        } else if (peek_or_null() == '-') {
            eat();
            positive_exponent = false;
        }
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
                return positive ? 0.0 : -0.0;
            }
            value = value * 10 + digit;
        }
        const int64_t total =
            positive_exponent ? int64_t{scale} + value : int64_t{scale} - value;
        const auto clamped = static_cast<int32_t>(
            std::max<int64_t>(INT32_MIN, std::min<int64_t>(INT32_MAX, total)));
        return from_parts(positive, significand, clamped);
    }

    std::optional<double> from_parts(bool positive, uint64_t significand, int32_t scale) {
        const auto& powers = powers_of_ten();
        double value = static_cast<double>(significand);
        for (;;) {
            const uint32_t magnitude = scale < 0 ? 0u - static_cast<uint32_t>(scale)
                                                 : static_cast<uint32_t>(scale);
            if (magnitude < powers.size()) {
                if (scale >= 0) {
                    value *= powers[magnitude];
                    if (std::isinf(value)) {
                        fail_at_consumed("number out of range");
                        return std::nullopt;
                    }
                } else {
                    value /= powers[magnitude];
                }
                break;
            }
            if (value == 0.0) break;
            if (scale >= 0) {
                fail_at_consumed("number out of range");
                return std::nullopt;
            }
            value /= 1e308;
            scale += 308;
        }
        return positive ? value : -value;
    }

    // ---- foreign members

    // Reads past one value of any depth without recursion.
    bool skip_value() {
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
                    break;
                }
                eat();
                if (enclosing.empty()) return true;
                frame = enclosing.back();
                enclosing.pop_back();
                accept_comma = true;
            }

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

    bool skip_string_body() {
        for (;;) {
            if (index_ == text_.size()) return fail_at_consumed("EOF while parsing a string");
            const auto c = static_cast<unsigned char>(text_[index_]);
            ++index_;
            if (c == '"') return true;
            if (c == '\\') {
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
    bool skip_number() {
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
            const int first = index_ < text_.size() ? next() : 0;
            if (first < '0' || first > '9') return fail_at_consumed("invalid number");
            while (peek_or_null() >= '0' && peek_or_null() <= '9') eat();
        }
        return true;
    }
};

}  // namespace

Result<AppConfig> app_config_from_text(std::string_view text) { return TextReader(text).read(); }

}  // namespace pictorn
