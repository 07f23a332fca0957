// Reads a record from a JSON value tree: object members in key order, the first
// faulty one deciding the message; arrays in the records' positional form.
#include <array>

#include "config/config_json.h"
#include "config/config_schema.h"
#include "config/json_describe.h"

namespace pictorn {
namespace {

using config_schema::Kind;
using config_schema::Member;
using config_schema::Record;
using nlohmann::json;

// Gives the found half of an "invalid type" message. Booleans, numbers and strings are quoted with
// their value, arrays and objects by kind alone. Signed and unsigned integers are fetched at their
// own type, so both ends of the 64-bit range print exactly.
std::string describe(const json& value) {
    switch (value.type()) {
        case json::value_t::null:
        case json::value_t::discarded: return "null";
        case json::value_t::boolean: return json_describe::boolean(value.get<bool>());
        case json::value_t::number_unsigned:
            return json_describe::integer(value.get<uint64_t>());
        case json::value_t::number_integer: return json_describe::integer(value.get<int64_t>());
        case json::value_t::number_float: return json_describe::floating(value.get<double>());
        case json::value_t::string:
            return json_describe::string(value.get_ref<const std::string&>());
        case json::value_t::array: return "sequence";
        case json::value_t::object: return "map";
        case json::value_t::binary: return "byte array";
    }
    return "null";
}

// Fills the owner while it walks the tree. After a false return, error holds the message, the
// owner may be partly filled, and strings already read have been moved out of the tree.
class ValueReader {
public:
    std::string error;

    bool read_record(const Record& record, void* owner, json& value) {
        if (value.is_object()) return read_object(record, owner, value);
        if (value.is_array()) return read_positional(record, owner, value);
        return invalid_type(value, config_schema::expected_text(record));
    }

private:
    bool invalid_type(const json& value, std::string_view expected) {
        error = json_describe::invalid_type(describe(value), expected);
        return false;
    }

    // A key without a matching member is passed over. The default object type of nlohmann::json
    // sorts its keys, so a fault in `a` is reported before one in `b`, whatever the table's order.
    bool read_object(const Record& record, void* owner, json& object) {
        std::array<bool, 8> seen{};
        for (auto it = object.begin(); it != object.end(); ++it) {  // ascending key order
            for (size_t k = 0; k < record.members.size(); ++k) {
                if (record.members[k].key != it.key()) continue;
                if (!read_member(record.members[k], owner, it.value())) return false;
                seen[k] = true;
            }
        }
        // Reached only when the members that are present were accepted, so a wrong type wins over
        // a missing member. The first absent one in table order is named.
        for (size_t k = 0; k < record.members.size(); ++k) {
            if (!seen[k]) {
                error = "missing field `" + std::string(record.members[k].key) + "`";
                return false;
            }
        }
        return true;
    }

    // Elements are read before the length is judged, so a mistyped element wins over a wrong
    // count. With three members, two elements give `invalid length 2` and five give `invalid
    // length 5, expected fewer elements in array`.
    bool read_positional(const Record& record, void* owner, json& array) {
        const size_t count = array.size();
        for (size_t k = 0; k < record.members.size(); ++k) {
            if (k >= count) {
                error = json_describe::invalid_length(k, config_schema::length_text(record));
                return false;
            }
            if (!read_member(record.members[k], owner, array[k])) return false;
        }
        if (count > record.members.size()) {
            error = json_describe::invalid_length(count, "fewer elements in array");
            return false;
        }
        return true;
    }

    bool read_member(const Member& member, void* owner, json& value) {
        switch (member.kind) {
            case Kind::flag:
                // The kind is checked first because get and get_ref throw on a mismatch.
                if (!value.is_boolean()) return invalid_type(value, "a boolean");
                config_schema::flag_of(member, owner) = value.get<bool>();
                return true;
            case Kind::text:
                if (!value.is_string()) return invalid_type(value, "a string");
                // Moved rather than copied, which is why the tree is passed down as non-const.
                config_schema::text_of(member, owner) =
                    std::move(value.get_ref<std::string&>());
                return true;
            case Kind::record: return read_record(*member.record, member.field(owner), value);
        }
        return false;
    }
};

}  // namespace

// The tree is taken by value because reading moves strings out of it; a caller that passes an
// lvalue keeps its own tree intact.
Result<AppConfig> app_config_from_value(json value) {
    AppConfig config;
    ValueReader reader;
    if (!reader.read_record(config_schema::app_config, &config, value)) return fail(reader.error);
    return config;
}

}  // namespace pictorn
