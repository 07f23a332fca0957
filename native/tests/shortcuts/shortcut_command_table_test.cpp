#include <gtest/gtest.h>

#include "config/config_json.h"
#include "fakes/fake_host.h"
#include "lib/commands.h"
#include "shortcut_commands_fixture.h"

namespace pictorn {
namespace {

using fakes::FakeApp;
using fakes::RecordedCall;
using testing::ShortcutCommands;

TEST_F(ShortcutCommands, TheTableAnswersTheFourCommands) {
    FakeApp app;
    CommandContext context{app, config.manager, shortcuts};
    auto call = [&](const char* name, nlohmann::json args) {
        auto recorded = std::make_unique<RecordedCall>(name, std::move(args));
        EXPECT_TRUE(dispatch_command(context, recorded->invocation)) << name;
        return recorded;
    };

    ASSERT_TRUE(update("captureRegion", "F8", false).success);
    const std::string status = call("get_hotkey_status", nlohmann::json::object())->value;
    EXPECT_EQ(call("check_hotkeys", nlohmann::json::object())->value, status);
    EXPECT_NE(status.find(R"("captureRegion":{"key":"PrintScreen","enabled":false,"registered":false,"error":null})"),
              std::string::npos);

    // Refused by the grammar, before any trial that would need the system's keyboard.
    auto updated = call("update_shortcut", {{"action", "captureRegion"}, {"key", "shift+prtsc+f8"}, {"enabled", true}});
    EXPECT_EQ(updated->resolves, 1);
    EXPECT_EQ(updated->value, R"({"success":false,"key":null,"previousKey":"PrintScreen",)"
                              R"("error":"Multiple base keys specified in shortcut: \"shift+prtsc+f8\""})");

    auto reset = call("reset_hotkeys", nlohmann::json::object());
    EXPECT_EQ(reset->resolves, 1);
    EXPECT_EQ(reset->value, *hotkeys_config_to_json(default_hotkeys()));

    config.break_file();
    auto refused = call("reset_hotkeys", nlohmann::json::object());
    EXPECT_EQ(refused->rejects, 1);
    EXPECT_EQ(refused->value.front(), '"');  // the configuration's message as a JSON string
}

// Texts from the arguments come back in replies; bytes that are not UTF-8 come
// back as U+FFFD, so that the reply is still JSON for the page.
TEST_F(ShortcutCommands, RepliesEchoingArgumentsAreUtf8) {
    FakeApp app;
    CommandContext context{app, config.manager, shortcuts};
    const std::string fffd = "\xef\xbf\xbd";
    struct Case {
        nlohmann::json args;
        std::string reply;
    } cases[] = {
        {{{"action", "capture\xffRegion"}, {"key", "F8"}, {"enabled", true}},
         R"({"success":false,"key":null,"previousKey":null,"error":"Unknown action: capture)" + fffd + R"(Region"})"},
        {{{"action", "captureRegion"}, {"key", "Ctrl+\xc3"}, {"enabled", true}},
         R"({"success":false,"key":null,"previousKey":"PrintScreen","error":"Unrecognized key: \")" + fffd + R"(\""})"},
    };
    for (const auto& c : cases) {
        RecordedCall recorded("update_shortcut", c.args);
        ASSERT_TRUE(dispatch_command(context, recorded.invocation));
        EXPECT_EQ(recorded.resolves, 1);
        EXPECT_EQ(recorded.value, c.reply);
        EXPECT_FALSE(nlohmann::json::parse(recorded.value, nullptr, false).is_discarded()) << recorded.value;
    }
}

}  // namespace
}  // namespace pictorn
