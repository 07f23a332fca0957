// Reading a page's command message: the call it asks for, the texts that reject
// it, and the bound on nesting that keeps every later walk of the arguments short.
#include <gtest/gtest.h>

#include "fakes/fake_host.h"
#include "host/page_message.h"
#include "lib/commands.h"

namespace {

using nlohmann::json;
using pictorn::host::read_page_message;

// {"cmd":"value","args":{"partial":[[...]]}}: two levels of message, then `levels` arrays.
std::string nested_message(size_t levels) {
    return R"({"cmd":"value","args":{"partial":)" + std::string(levels, '[') + std::string(levels, ']') + "}}";
}

TEST(PageMessage, ReadsTheCallOrRejects) {
    const std::string invalid = "invalid command message";
    struct Case {
        const char* name;
        std::string text;
        std::string error;  // empty: read
        std::string command;
        std::string args;
        bool bytes;
    } cases[] = {
        {"call", R"({"cmd":"open_url","args":{"url":"https://a"}})", "", "open_url", R"({"url":"https://a"})", false},
        {"no args", R"({"cmd":"get_config"})", "", "get_config", "{}", false},
        {"args not an object", R"({"cmd":"get_config","args":[1]})", "", "get_config", "{}", false},
        {"bytes", R"({"cmd":"open_url","bytes":true,"args":{"url":"x"}})", "", "open_url", "{}", true},
        {"bytes not true", R"({"cmd":"open_url","bytes":1,"args":{"url":"x"}})", "", "open_url", R"({"url":"x"})", false},
        {"brackets in a text count for nothing", R"({"cmd":")" + std::string(1000, '[') + R"("})", "",
         std::string(1000, '['), "{}", false},
        {"not JSON", "{cmd:1}", invalid, "", "", false},
        {"trailing text", R"({"cmd":"get_config"} x)", invalid, "", "", false},
        {"not an object", R"(["get_config"])", invalid, "", "", false},
        {"no command", R"({"args":{}})", invalid, "", "", false},
        {"command not a text", R"({"cmd":7})", invalid, "", "", false},
        {"invalid UTF-8", "{\"cmd\":\"\xff\"}", invalid, "", "", false},
        {"empty", "", invalid, "", "", false},
        {"257 levels", nested_message(255), invalid + ": nested deeper than 256 levels", "", "", false},
        {"100000 levels", nested_message(100000 - 2), invalid + ": nested deeper than 256 levels", "", "", false},
        {"unclosed, too deep", std::string(300, '['), invalid + ": nested deeper than 256 levels", "", "", false},
    };
    for (const auto& c : cases) {
        auto read = read_page_message(c.text);
        if (!c.error.empty()) {
            ASSERT_FALSE(read) << c.name;
            EXPECT_EQ(read.error(), c.error) << c.name;
            continue;
        }
        ASSERT_TRUE(read) << c.name << ": " << read.error();
        EXPECT_EQ(read->command, c.command) << c.name;
        EXPECT_EQ(read->args.dump(), c.args) << c.name;
        EXPECT_EQ(read->bytes_payload, c.bytes) << c.name;
    }
}

// The deepest message that is read goes through the dispatcher, its copy of the
// argument and the reply's writer.
TEST(PageMessage, TheDeepestReadMessageIsAnswered) {
    static const pictorn::CommandTable table = {
        pictorn::command("value", [](const pictorn::CommandContext&, json partial) { return pictorn::reply_json(partial); },
                         pictorn::args::Value{"partial"}),
    };
    auto read = read_page_message(nested_message(254));
    ASSERT_TRUE(read) << read.error();
    pictorn::fakes::FakeApp app;
    pictorn::CommandContext context{app, nullptr, nullptr};
    pictorn::fakes::RecordedCall call(read->command, std::move(read->args), read->bytes_payload);
    ASSERT_TRUE(pictorn::dispatch_command(table, context, call.invocation));
    EXPECT_EQ(call.resolves, 1);
    EXPECT_EQ(call.value, std::string(254, '[') + std::string(254, ']'));
}

}  // namespace
