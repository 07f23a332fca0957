// The strict one-pass reader of config.json. It builds the record straight from
// the text, skips foreign members without building anything, and reports the
// first fault with its line and column:
// - a syntax error names the byte at which the fault was found;
// - a record error (missing, repeated or mistyped member, short array) names
//   the first byte not yet consumed when it is reported.
#include <array>
#include <optional>

#include "config/config_json.h"
#include "config/config_schema.h"
#include "config/json_describe.h"
#include "config/json_scanner.h"

namespace pictorn {
namespace {

using config_schema::Kind;
using config_schema::Member;
using config_schema::Record;

// Walks the schema table by recursive descent: read_record opens a bracket and read_member picks
// the reader for the member's kind, going back into read_record for a nested record. A failing
// reader leaves its message in error_ and returns false, which the callers pass up; at most a
// position is still added. placed_ tells whether the message already has one.
class TextReader : json_text::JsonScanner {
public:
    using JsonScanner::JsonScanner;

    // Fills a local record that is returned only after the whole text has been accepted, so a
    // half-read configuration does not get out.
    Result<AppConfig> read() {
        AppConfig config;
        if (!read_record(config_schema::app_config, &config)) return fail(error_);
        // White space may follow the record, nothing else: `{...} x` fails at the x.
        if (skip_whitespace() != kEnd) {
            fail_at_peek("trailing characters");
            return fail(error_);
        }
        return config;
    }

private:
    // The owner is passed on untyped, so it must be the struct that the record's field functions
    // expect. The first fault wins: what end_of_array or end_of_object finds counts only while ok
    // is still true.
    bool read_record(const Record& record, void* owner) {
        const int c = skip_whitespace();
        if (c == kEnd) return fail_at_peek("EOF while parsing a value");
        bool ok;
        if (c == '[') {
            eat();
            ok = read_positional(record, owner);
            // The closing bracket is read even after a failure: a record error
            // names the byte behind it.
            const auto end_error = end_of_array();
            if (ok && end_error) ok = fail_placed(*end_error);
        } else if (c == '{') {
            eat();
            ok = read_object(record, owner);
            const auto end_error = end_of_object();
            if (ok && end_error) ok = fail_placed(*end_error);
        } else {
            ok = fail_invalid_type(config_schema::expected_text(record));
        }
        // Adds a position only to a message that has none, so a fault placed inside a nested
        // record keeps its place on the way out.
        if (!ok) place_error();
        return ok;
    }

    bool read_object(const Record& record, void* owner) {
        // Indexed by the member's place in the table, so a record may have at most eight members.
        std::array<bool, 8> seen{};
        bool first = true;
        for (;;) {
            int c = skip_whitespace();
            if (c == '}') break;
            // A comma is taken only between members. In `{,` it falls through to the key check and
            // is reported as a key that is not a string.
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
            for (size_t k = 0; k < record.members.size() && !member; ++k) {
                if (record.members[k].key == key) {
                    member = &record.members[k];
                    place = k;
                }
            }
            // Checked before the colon and the value are read, so a repeated key is reported even
            // if its second value is faulty. Foreign keys may repeat, as nothing records them.
            if (member && seen[place]) {
                // Named before the object is closed: the byte behind the key
                // and its trailing white space, even when that is the brace.
                skip_whitespace();
                return fail_at_peek("duplicate field `" + key + "`");
            }
            if (!read_colon()) return false;
            // A foreign member is dropped, but skip_value still checks its syntax.
            if (member) {
                if (!read_member(*member, owner)) return false;
                seen[place] = true;
            } else if (!skip_value()) {
                return false;
            }
        }
        // Runs once the closing brace is in sight. Of several absent members, the first in table
        // order is named.
        for (size_t k = 0; k < record.members.size(); ++k) {
            if (!seen[k])
                return fail_unplaced("missing field `" + std::string(record.members[k].key) + "`");
        }
        return true;
    }

    // Element k fills member k. Surplus elements are not looked at here: after the last member
    // control returns to read_record, and end_of_array rejects whatever is not the closing
    // bracket.
    bool read_positional(const Record& record, void* owner) {
        bool first = true;
        for (size_t k = 0; k < record.members.size(); ++k) {
            int c = skip_whitespace();
            // The array ends early after k elements, so `[]` gives length 0. The bracket stays
            // unread for end_of_array.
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

    // Returns its message instead of storing it, because read_record also calls it after a
    // failure, when error_ must keep the earlier fault.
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
            // Looking past the comma tells a stray comma from a surplus element: with two members,
            // `[a,b,]` is a trailing comma and `[a,b,c]` fails at c.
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

    // The first letter picks the word and read_ident checks the rest, so the flag changes only
    // after a complete `true` or `false`. What follows is left to the caller: in `truex` the x is
    // met where a comma or bracket is expected.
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
        // Placed at once, because read_record reads on to the closing bracket before it places
        // anything. In `{"a":1}` with a flag `a`, six bytes are consumed by now and column 7 is
        // named.
        place_error();
        return false;
    }

    bool read_text(std::string& text) {
        const int c = skip_whitespace();
        if (c == kEnd) return fail_at_peek("EOF while parsing a value");
        if (c == '"') {
            eat();
            // read_string_body appends, so whatever the member held before has to go first.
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
        // The callers have skipped white space and dealt with the end of the text, so this is the
        // first byte of the value.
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
                // The sign is consumed here and handed over as `false`; the digit cases below
                // leave their digit for read_number to take.
                std::optional<json_text::JsonNumber> number = read_number(false);
                if (!number) return false;
                found = number->description();
                break;
            }
            case '0': case '1': case '2': case '3': case '4':
            case '5': case '6': case '7': case '8': case '9': {
                std::optional<json_text::JsonNumber> number = read_number(true);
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
        // Left unplaced: the three callers run place_error afterwards, which names the byte behind
        // a scalar that has been read.
        return fail_unplaced(json_describe::invalid_type(found, expected));
    }
};

}  // namespace

// Repeated members are refused here, whereas app_config_from_value works on a tree in which a key
// occurs once.
Result<AppConfig> app_config_from_text(std::string_view text) { return TextReader(text).read(); }

}  // namespace pictorn
