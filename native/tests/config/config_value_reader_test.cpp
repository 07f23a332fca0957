/*
 * Reads JSON values into an AppConfig and checks both what is refused and what is accepted. The
 * refusing cases edit a fresh default value, pass it to app_config_from_value and compare the
 * complete error text, so wording and the choice among several faults are both fixed. The
 * accepting test gives records as arrays instead of objects and adds keys the record doesn't have.
 */
#include <gtest/gtest.h>

#include "config/config_json.h"
#include "config_test_support.h"

namespace pictorn {
namespace {

using nlohmann::json;
using testing::sample_defaults;

// Builds the starting value with the writer, so a case differs from readable input by its own edit
// alone.
json defaults_value() { return app_config_to_value(sample_defaults()); }

TEST(ConfigValueReader, ReportsTheFirstFaultInKeyOrder) {
    struct Case {
        const char* name;
        // Takes the value by reference, so an edit can replace the whole value or reach into a
        // nested member.
        std::function<void(json&)> change;
        std::string message;
    };
    // Numbers in messages are written without an exponent, and floats keep a fractional part: 1e-7
    // gives `0.0000001` and 2.0 gives `2.0`, which keeps it apart from integer `2`. For arrays,
    // elements are checked before the length: seven elements with a number in second place report
    // the number, not the surplus.
    const Case cases[] = {
        {"whole value null", [](json& v) { v = nullptr; },
         "invalid type: null, expected struct AppConfig"},
        {"whole value number", [](json& v) { v = 5; }, "invalid type: integer `5`, expected struct AppConfig"},
        {"whole value text", [](json& v) { v = "x"; },
         "invalid type: string \"x\", expected struct AppConfig"},
        {"general null", [](json& v) { v["general"] = nullptr; },
         "invalid type: null, expected struct GeneralConfig"},
        {"flag null", [](json& v) { v["general"]["startWithWindows"] = nullptr; },
         "invalid type: null, expected a boolean"},
        {"flag as text", [](json& v) { v["general"]["startWithWindows"] = "true"; },
         "invalid type: string \"true\", expected a boolean"},
        {"flag as number", [](json& v) { v["general"]["closeToTray"] = 1; },
         "invalid type: integer `1`, expected a boolean"},
        {"text as float", [](json& v) { v["save"]["format"] = 2.0; },
         "invalid type: floating point `2.0`, expected a string"},
        {"text as tiny float", [](json& v) { v["save"]["format"] = 1e-7; },
         "invalid type: floating point `0.0000001`, expected a string"},
        {"text as huge float", [](json& v) { v["save"]["format"] = 1e20; },
         "invalid type: floating point `100000000000000000000.0`, expected a string"},
        {"text as negative", [](json& v) { v["save"]["format"] = -3; },
         "invalid type: integer `-3`, expected a string"},
        {"text as array", [](json& v) { v["save"]["format"] = json::array(); },
         "invalid type: sequence, expected a string"},
        {"text as object", [](json& v) { v["save"]["format"] = json::object(); },
         "invalid type: map, expected a string"},
        {"format before saveMode",
         [](json& v) {
             // Both members have the wrong type. Object keys are visited in byte order, so
             // "format" comes before "saveMode" and integer `2` is reported, although saveMode is
             // the earlier member of the record.
             v["save"]["saveMode"] = 1;
             v["save"]["format"] = 2;
         },
         "invalid type: integer `2`, expected a string"},
        {"general before save",
         [](json& v) {
             // The later section is broken first here, which shows that the order of edits has no
             // influence: general is read before save.
             v["save"] = nullptr;
             v["general"]["showTrayIcon"] = "no";
         },
         "invalid type: string \"no\", expected a boolean"},
        {"missing member", [](json& v) { v["hotkeys"]["captureWindow"].erase("enabled"); },
         "missing field `enabled`"},
        {"missing in record order",
         [](json& v) {
             // Absent members are reported in record order, unlike wrong types. By byte order
             // closeToTray would come first, but startWithWindows is named.
             v["general"].erase("startWithWindows");
             v["general"].erase("closeToTray");
         },
         "missing field `startWithWindows`"},
        {"key in other case",
         [](json& v) {
             // The copy has to precede the erase, because indexing a non-const json with an absent
             // key would insert null. The renamed key then counts as foreign, since key matching
             // respects case.
             v["save"]["SaveMode"] = v["save"]["saveMode"];
             v["save"].erase("saveMode");
         },
         "missing field `saveMode`"},
        {"five flags", [](json& v) { v["general"] = {true, true, true, true, true}; },
         "invalid length 5, expected struct GeneralConfig with 6 elements"},
        {"seven flags", [](json& v) { v["general"] = {true, true, true, true, true, true, true}; },
         "invalid length 7, expected fewer elements in array"},
        {"element before length", [](json& v) { v["general"] = {true, 1, true, true, true, true, true}; },
         "invalid type: integer `1`, expected a boolean"},
        {"empty item", [](json& v) { v["hotkeys"]["captureRegion"] = json::array(); },
         "invalid length 0, expected struct HotkeyItem with 2 elements"},
    };
    for (const Case& c : cases) {
        // Rebuilt per case, so no edit carries over into the next one.
        json value = defaults_value();
        c.change(value);
        const Result<AppConfig> result = app_config_from_value(value);
        // Stops the test before error() is read from a result that holds a record.
        ASSERT_FALSE(result.ok()) << c.name;
        EXPECT_EQ(result.error(), c.message) << c.name;
    }
}

TEST(ConfigValueReader, AcceptsPositionalFormsAndDropsForeignKeys) {
    json value = defaults_value();
    // Positional elements follow record order, starting with startWithWindows. The alternating
    // values make a swap of neighbouring flags visible.
    value["general"] = {false, true, false, true, false, true};
    // A braced list of a string and a boolean becomes a two-element JSON array, here key and then
    // enabled.
    value["hotkeys"]["captureRegion"] = {"F1", false};
    value["save"]["extra"] = {{"deep", {1, 2, 3}}};
    // Null is refused for a known section but ignored under a foreign key.
    value["unknown"] = nullptr;
    const Result<AppConfig> result = app_config_from_value(value);
    ASSERT_TRUE(result.ok()) << result.error();
    AppConfig expected = sample_defaults();
    expected.general = {false, true, false, true, false, true};
    expected.hotkeys.captureRegion = {"F1", false};
    EXPECT_EQ(*result, expected);

    // The outer array holds general, hotkeys and save in that order. The last two are still
    // objects, and hotkeys contains a positional item, so both forms may be mixed at different
    // depths.
    const json whole = json::array({json::array({true, true, true, true, true, true}),
                                    value["hotkeys"], value["save"]});
    const Result<AppConfig> positional = app_config_from_value(whole);
    ASSERT_TRUE(positional.ok()) << positional.error();
    EXPECT_EQ(positional->hotkeys.captureRegion.key, "F1");
}

}  // namespace
}  // namespace pictorn
