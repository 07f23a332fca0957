#pragma once
// Byte-level reading of JSON text (RFC 8259) for the configuration reader:
// white space, literals, strings, numbers, skipping whole values, and errors
// with their line and column.
//
// A position names one byte: its line (1 + line feeds before it) and its column
// (its place in the line from 1; a line feed counts as column 0 of the next
// line). At the end of the text the last byte is named; an empty text is 1:0.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pictorn::json_text {

struct JsonNumber {
    enum class Kind { unsigned_integer, signed_integer, floating } kind;
    uint64_t u = 0;
    int64_t i = 0;
    double f = 0;

    // "integer `7`", "floating point `0.5`"
    std::string description() const;
};

class JsonScanner {
public:
    explicit JsonScanner(std::string_view text) : text_(text) {}

protected:
    static constexpr int kEnd = -1;

    std::string_view text_;
    size_t index_ = 0;   // the next byte to read
    std::string error_;  // the first fault
    bool placed_ = false;  // whether error_ carries its position yet

    int peek() const {
        return index_ < text_.size() ? static_cast<unsigned char>(text_[index_]) : kEnd;
    }
    int peek_or_null() const { return index_ < text_.size() ? peek() : 0; }
    void eat() { ++index_; }
    int next() { return index_ < text_.size() ? static_cast<unsigned char>(text_[index_++]) : kEnd; }
    // Skips space, tab, line feed and carriage return; returns the next byte.
    int skip_whitespace() {
        for (;;) {
            const int c = peek();
            if (c != ' ' && c != '\n' && c != '\t' && c != '\r') return c;
            eat();
        }
    }

    // Each fail_* records the error and returns false.
    std::string position_text(size_t consumed) const;
    bool fail_at_consumed(std::string_view message);
    bool fail_at_peek(std::string_view message);
    std::string message_at_peek(std::string_view message) const;
    bool fail_placed(std::string message);
    bool fail_unplaced(std::string message);
    void place_error();

    // The rest of true, false or null after its first byte.
    bool read_ident(std::string_view rest);
    // After the opening quote; stops behind the closing one.
    bool read_string_body(std::string& out);
    // After a minus sign when `positive` is false.
    std::optional<JsonNumber> read_number(bool positive);
    // Reads past one value of any depth without building anything.
    bool skip_value();

private:
    bool read_escape(std::string& out);
    std::optional<uint16_t> read_hex_escape();
    bool read_unicode_escape(std::string& out);
    std::optional<JsonNumber> as_float(std::optional<double> value);
    std::optional<JsonNumber> number_after_integer(bool positive, uint64_t significand);
    std::optional<JsonNumber> long_integer(bool positive, uint64_t significand);
    std::optional<double> decimal(bool positive, uint64_t significand, int32_t scale_before);
    std::optional<double> exponent(bool positive, uint64_t significand, int32_t scale);
    std::optional<double> from_parts(bool positive, uint64_t significand, int32_t scale);
    bool skip_string_body();
    bool skip_number();
};

}  // namespace pictorn::json_text
