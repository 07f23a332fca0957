/*
 * Fixes the forms in which a configuration is written: indented text, compact text and a JSON
 * value. Both text forms list members in record order, while the value form sorts them by key.
 * Texts are escaped alike in either text form, and reading any of the three back must give an
 * equal record. The defaults serve as the common sample, and a second record with awkward
 * characters tests the round trip.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "config/config_json.h"
#include "config_test_support.h"

namespace pictorn {
namespace {

using testing::default_file_text;
using testing::sample_defaults;

TEST(ConfigDefaults, HoldTheDocumentedValues) {
    // The argument supplies the default save folder and comes back unchanged as desktopFolder
    // below.
    const AppConfig config = default_app_config("D");
    // Together with the loop below, this requires a GeneralConfig built without arguments to have
    // its flags on.
    EXPECT_EQ(config.general, GeneralConfig{});
    for (bool flag : {config.general.startWithWindows, config.general.minimizeToTray,
                      config.general.closeToTray, config.general.showTrayIcon,
                      config.general.showNotification, config.general.playShutterSound})
        EXPECT_TRUE(flag);
    EXPECT_EQ(config.hotkeys.captureRegion, (HotkeyItem{"PrintScreen", true}));
    EXPECT_EQ(config.hotkeys.captureFullscreen, (HotkeyItem{"Ctrl+PrintScreen", true}));
    EXPECT_EQ(config.hotkeys.captureWindow, (HotkeyItem{"Alt+PrintScreen", true}));
    // The initializer order is saveMode, desktopFolder, format, qualityLevel.
    EXPECT_EQ(config.save, (SaveConfig{"ask", "D", "png", "medium"}));
    EXPECT_EQ(default_hotkeys(), config.hotkeys);
}

TEST(ConfigFileForm, DefaultsGiveTheThirtyLineText) {
    const Result<std::string> text = app_config_to_pretty_json(sample_defaults());
    ASSERT_TRUE(text.ok());
    EXPECT_EQ(*text, default_file_text());
    // Thirty lines have 29 line feeds because the text ends at the closing brace. The count is 2
    // outer braces, 8 lines for general, 14 for hotkeys (three items of 4 lines plus 2) and 6 for
    // save.
    EXPECT_EQ(std::count(text->begin(), text->end(), '\n'), 29);
    EXPECT_EQ(text->back(), '}');
    // Line ends are a bare line feed, whatever the platform.
    EXPECT_EQ(text->find('\r'), std::string::npos);
}

TEST(ConfigFileForm, EveryRecordHasThirtyLinesWhateverItsTexts) {
    AppConfig config = sample_defaults();
    // These texts hold two line feeds here and three in the folder. Written raw they would raise
    // the count from 29 to 34; escaped, they leave it unchanged.
    config.hotkeys.captureWindow.key = "a\nb\r\nc";
    config.save.desktopFolder = "\n\n\n";
    const Result<std::string> text = app_config_to_pretty_json(config);
    ASSERT_TRUE(text.ok());
    EXPECT_EQ(std::count(text->begin(), text->end(), '\n'), 29);
}

TEST(ConfigTextWriters, EscapeTexts) {
    struct Case {
        std::string text;
        std::string written;
    };
    const Case cases[] = {
        {"X:\\Users\\name\\Desktop\\pictorn", R"("X:\\Users\\name\\Desktop\\pictorn")"},
        {"say \"hi\"", R"("say \"hi\"")"},
        {"a\tb", R"("a\tb")"},
        {"\b\f\n\r", R"("\b\f\n\r")"},
        {"\x1f", R"("\u001f")"},
        {"\x1b", R"("\u001b")"},
        {std::string("\0", 1), R"("\u0000")"},
        {"\x7f", "\"\x7f\""},
        {"a/b", R"("a/b")"},
        {"\xC3\xA9t\xC3\xA9 \xF0\x9F\x93\xB7", "\"\xC3\xA9t\xC3\xA9 \xF0\x9F\x93\xB7\""},
    };
    for (const Case& c : cases) {
        HotkeyItem item{c.text, false};
        const Result<std::string> compact = hotkey_item_to_json(item);
        ASSERT_TRUE(compact.ok());
        EXPECT_EQ(*compact, "{\"key\":" + c.written + ",\"enabled\":false}") << c.written;

        AppConfig config = sample_defaults();
        config.save.desktopFolder = c.text;
        const Result<std::string> pretty = app_config_to_pretty_json(config);
        ASSERT_TRUE(pretty.ok());
        // The search includes the four-space indent and the trailing comma, so it matches the
        // complete line of a member two levels deep that has another member after it.
        EXPECT_NE(pretty->find("\n    \"desktopFolder\": " + c.written + ",\n"), std::string::npos)
            << c.written;
    }
}

TEST(ConfigCompactForm, HasNoWhitespaceAndTheFileOrder) {
    const Result<std::string> text = app_config_to_json(sample_defaults());
    ASSERT_TRUE(text.ok());
    // Members appear in record order, so startWithWindows leads general here although it sorts
    // last in the value form.
    EXPECT_EQ(*text,
              R"({"general":{"startWithWindows":true,"minimizeToTray":true,"closeToTray":true,)"
              R"("showTrayIcon":true,"showNotification":true,"playShutterSound":true},)"
              R"("hotkeys":{"captureRegion":{"key":"PrintScreen","enabled":true},)"
              R"("captureFullscreen":{"key":"Ctrl+PrintScreen","enabled":true},)"
              R"("captureWindow":{"key":"Alt+PrintScreen","enabled":true}},)"
              R"("save":{"saveMode":"ask","desktopFolder":"X:\\Users\\name\\Desktop\\pictorn",)"
              R"("format":"png","qualityLevel":"medium"}})");

    // Written alone, the hotkeys section has the same text as inside the whole record.
    const Result<std::string> hotkeys = hotkeys_config_to_json(sample_defaults().hotkeys);
    ASSERT_TRUE(hotkeys.ok());
    EXPECT_EQ(*hotkeys, R"({"captureRegion":{"key":"PrintScreen","enabled":true},)"
                        R"("captureFullscreen":{"key":"Ctrl+PrintScreen","enabled":true},)"
                        R"("captureWindow":{"key":"Alt+PrintScreen","enabled":true}})");

    // The writer appends to what the string already holds and adds nothing of its own around the
    // record, so the caller supplies the key and the closing brace.
    std::string payload = "{\"config\":";
    append_app_config_json(payload, sample_defaults());
    payload += '}';
    EXPECT_EQ(payload, "{\"config\":" + *text + "}");
}

TEST(ConfigValueForm, KeepsKeysInByteOrder) {
    const nlohmann::json value = app_config_to_value(sample_defaults());
    // Collects the keys in iteration order; nlohmann::json keeps its objects sorted by key, so
    // that order is the byte order.
    auto keys = [](const nlohmann::json& object) {
        std::vector<std::string> names;
        for (auto it = object.begin(); it != object.end(); ++it) names.push_back(it.key());
        return names;
    };
    using Names = std::vector<std::string>;
    EXPECT_EQ(keys(value), (Names{"general", "hotkeys", "save"}));
    EXPECT_EQ(keys(value["general"]),
              (Names{"closeToTray", "minimizeToTray", "playShutterSound", "showNotification",
                     "showTrayIcon", "startWithWindows"}));
    EXPECT_EQ(keys(value["hotkeys"]), (Names{"captureFullscreen", "captureRegion", "captureWindow"}));
    EXPECT_EQ(keys(value["hotkeys"]["captureRegion"]), (Names{"enabled", "key"}));
    EXPECT_EQ(keys(value["save"]), (Names{"desktopFolder", "format", "qualityLevel", "saveMode"}));
    EXPECT_EQ(value["save"]["desktopFolder"], "X:\\Users\\name\\Desktop\\pictorn");
    EXPECT_EQ(value["general"]["closeToTray"], true);
}

TEST(ConfigForms, ReadBackToTheSameRecord) {
    AppConfig odd = sample_defaults();
    odd.general.closeToTray = false;
    odd.general.playShutterSound = false;
    odd.hotkeys.captureRegion = {"Ctrl+\"Shift\"+\\", false};
    // The explicit length of 15 keeps the bytes after the embedded nul, which would otherwise end
    // the string after "here".
    odd.hotkeys.captureFullscreen.key = std::string("tab\there\0nul\x01\x1f\x7f", 15);
    odd.hotkeys.captureWindow.key = "";
    // The folder ends in a backslash, which would swallow the closing quote if it were not
    // escaped. "JPEG" and the odd quality text must survive as they are: reading neither
    // normalizes them nor checks them against a list.
    odd.save = {"Desktop", "C:\\Users\\J\xC3\xBCrgen\\\xE5\x86\x99\xE7\x9C\x9F\\", "JPEG",
                "\xF0\x9F\x98\x80 \b\f\n\r/"};
    for (const AppConfig& config : {sample_defaults(), odd}) {
        const Result<std::string> pretty = app_config_to_pretty_json(config);
        const Result<std::string> compact = app_config_to_json(config);
        // Both results are checked before the loop below dereferences them.
        ASSERT_TRUE(pretty.ok() && compact.ok());
        for (const std::string& text : {*pretty, *compact}) {
            const Result<AppConfig> back = app_config_from_text(text);
            ASSERT_TRUE(back.ok()) << back.error();
            EXPECT_EQ(*back, config);
        }
        // The value form takes a separate path that involves no text, so it needs its own round
        // trip.
        const Result<AppConfig> from_value = app_config_from_value(app_config_to_value(config));
        ASSERT_TRUE(from_value.ok()) << from_value.error();
        EXPECT_EQ(*from_value, config);
    }
}

TEST(ConfigRecords, CopiesAreIndependent) {
    const AppConfig original = sample_defaults();
    AppConfig copy = original;
    // Appending changes the string in place, so storage shared between the two records would show
    // up in the original.
    copy.save.desktopFolder += "\\more";
    copy.hotkeys.captureRegion.key = "F1";
    EXPECT_EQ(original.save.desktopFolder, "X:\\Users\\name\\Desktop\\pictorn");
    EXPECT_EQ(original.hotkeys.captureRegion.key, "PrintScreen");
}

}  // namespace
}  // namespace pictorn
