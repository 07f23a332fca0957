// The dispatcher's rules: exact names, argument kinds read in order, the texts of
// argument errors, the injected values and exactly one answer per call.
#include <gtest/gtest.h>

#include "fakes/fake_host.h"
#include "lib/commands.h"

namespace {

using nlohmann::json;
using pictorn::CommandContext;
using pictorn::CommandResult;
using pictorn::command;
using pictorn::fakes::FakeApp;
using pictorn::fakes::RecordedCall;
namespace args = pictorn::args;

struct Options {
    std::string mode;
};

pictorn::Result<Options> read_options(const json& value) {
    if (!value.is_object()) return pictorn::fail("invalid type: expected struct Options");
    return Options{value.value("mode", "")};
}

// A table of the argument kinds the program's commands use.
const pictorn::CommandTable& test_table() {
    static const pictorn::CommandTable table = {
        command("no_args", [](const CommandContext&) { return pictorn::reply_json(json{{"ran", true}}); }),
        command("texts",
                [](const CommandContext&, std::string a, std::string b) {
                    return pictorn::reply_json(json{a, b});
                },
                args::Text{"a"}, args::Text{"b"}),
        command("shortcut",
                [](const CommandContext&, std::string action, std::string key, bool enabled) {
                    return pictorn::reply_json(json{action, key, enabled});
                },
                args::Text{"action"}, args::Text{"key"}, args::Flag{"enabled"}),
        command("value",
                [](const CommandContext&, json partial) { return pictorn::reply_json(json{{"partial", partial}}); },
                args::Value{"partial"}),
        command("optional",
                [](const CommandContext&, std::optional<std::string> mode) {
                    return pictorn::reply_json(mode ? json(*mode) : json("absent"));
                },
                args::OptionalText{"mode"}),
        command("record",
                [](const CommandContext&, std::optional<Options> options) {
                    return pictorn::reply_json(options ? json(options->mode) : json("absent"));
                },
                args::OptionalRecord<Options>{"options", read_options}),
        command("refuses", [](const CommandContext&) -> CommandResult { return pictorn::fail("Only http and https URLs are allowed"); }),
        command("unwritable", [](const CommandContext&) { return pictorn::reply_json(json(std::string("\xff\xfe"))); }),
        command("raw_text",
                [](const CommandContext&, std::string text) { return pictorn::reply_text("[\"" + text + "\"]"); },
                args::Text{"text"}),
        command("throws", [](const CommandContext&) -> CommandResult { throw std::runtime_error("boom"); }),
        command("app_handle",
                [](const CommandContext& context) {
                    (void)context.app.emit("from-command", nullptr);
                    return pictorn::reply_null();
                }),
    };
    return table;
}

struct Answer {
    bool known;
    int resolves;
    int rejects;
    std::string value;
};

Answer call(const std::string& name, json arguments, bool bytes = false) {
    FakeApp app;
    CommandContext context{app, nullptr, nullptr};
    RecordedCall recorded(name, std::move(arguments), bytes);
    bool known = pictorn::dispatch_command(test_table(), context, recorded.invocation);
    return {known, recorded.resolves, recorded.rejects, recorded.value};
}

std::string rejection(const std::string& text) { return json(text).dump(); }

TEST(Dispatcher, NamesMatchExactlyOrAreLeftToTheHost) {
    for (const char* name : {"NO_ARGS", "no_args ", " no_args", "no_arg", "no_args\n", ""}) {
        Answer answer = call(name, json::object());
        EXPECT_FALSE(answer.known) << name;
        EXPECT_EQ(answer.resolves + answer.rejects, 0) << name;
    }
    Answer known = call("no_args", json::object());
    EXPECT_TRUE(known.known);
    EXPECT_EQ(known.value, R"({"ran":true})");
}

TEST(Dispatcher, ArgumentErrorsNameTheFirstUnreadableKey) {
    struct Case {
        const char* command;
        const char* args;
        const char* expected;
    } cases[] = {
        {"texts", "{}", "invalid args `a` for command `texts`: command texts missing required key a"},
        {"texts", R"({"a":"x"})", "invalid args `b` for command `texts`: command texts missing required key b"},
        {"texts", R"({"a":null,"b":"y"})", "invalid args `a` for command `texts`: invalid type: null, expected a string"},
        {"texts", R"({"a":5,"b":"y"})", "invalid args `a` for command `texts`: invalid type: integer `5`, expected a string"},
        {"texts", R"({"a":{},"b":"y"})", "invalid args `a` for command `texts`: invalid type: map, expected a string"},
        {"texts", R"({"a":[1],"b":"y"})", "invalid args `a` for command `texts`: invalid type: sequence, expected a string"},
        {"texts", R"({"a":1.5,"b":"y"})", "invalid args `a` for command `texts`: invalid type: floating point `1.5`, expected a string"},
        {"shortcut", R"({"action":"captureRegion","key":"F1"})",
         "invalid args `enabled` for command `shortcut`: command shortcut missing required key enabled"},
        {"shortcut", R"({"action":"captureRegion","key":"F1","enabled":"true"})",
         "invalid args `enabled` for command `shortcut`: invalid type: string \"true\", expected a boolean"},
        {"shortcut", R"({"action":"captureRegion","key":false,"enabled":true})",
         "invalid args `key` for command `shortcut`: invalid type: boolean `false`, expected a string"},
        {"value", "{}", "invalid args `partial` for command `value`: command value missing required key partial"},
        {"optional", R"({"mode":7})", "invalid args `mode` for command `optional`: invalid type: integer `7`, expected a string"},
        {"record", R"({"options":"fast"})", "invalid args `options` for command `record`: invalid type: expected struct Options"},
    };
    for (const auto& c : cases) {
        Answer answer = call(c.command, json::parse(c.args));
        EXPECT_TRUE(answer.known);
        EXPECT_EQ(answer.resolves, 0) << c.command << " " << c.args;
        EXPECT_EQ(answer.rejects, 1) << c.command << " " << c.args;
        EXPECT_EQ(answer.value, rejection(c.expected)) << c.command << " " << c.args;
    }
}

TEST(Dispatcher, BytesPayloadFailsTheFirstArgumentOnly) {
    Answer answer = call("texts", json::object(), true);
    EXPECT_EQ(answer.value,
              rejection("invalid args `a` for command `texts`: command texts expected a value for key a but the IPC "
                        "call used a bytes payload"));
    EXPECT_EQ(call("no_args", json::object(), true).value, R"({"ran":true})");
}

TEST(Dispatcher, ReadsArgumentsOfEveryKind) {
    struct Case {
        const char* command;
        const char* args;
        const char* reply;
    } cases[] = {
        {"texts", R"({"a":"","b":"y","configMgr":1})", R"(["","y"])"},
        {"shortcut", R"({"enabled":false,"key":"F1","action":"captureWindow"})", R"(["captureWindow","F1",false])"},
        {"value", R"({"partial":null})", R"({"partial":null})"},
        {"value", R"({"partial":{"general":{"closeToTray":false}}})", R"({"partial":{"general":{"closeToTray":false}}})"},
        {"optional", "{}", R"("absent")"},
        {"optional", R"({"mode":null})", R"("absent")"},
        {"optional", R"({"mode":"window"})", R"("window")"},
        {"record", R"({"options":null})", R"("absent")"},
        {"record", R"({"options":{"mode":"ask"}})", R"("ask")"},
        {"no_args", R"({"app":1,"configMgr":2,"shortcutMgr":3})", R"({"ran":true})"},
    };
    for (const auto& c : cases) {
        Answer answer = call(c.command, json::parse(c.args));
        EXPECT_EQ(answer.resolves, 1) << c.command << " " << c.args;
        EXPECT_EQ(answer.value, c.reply) << c.command << " " << c.args;
    }
}

TEST(Dispatcher, BodyErrorsAndWriterFailuresRejectOnce) {
    struct Case {
        const char* command;
        std::string expected;
    } cases[] = {
        {"refuses", rejection("Only http and https URLs are allowed")},
        {"throws", rejection("boom")},
    };
    for (const auto& c : cases) {
        Answer answer = call(c.command, json::object());
        EXPECT_EQ(answer.rejects, 1);
        EXPECT_EQ(answer.resolves, 0);
        EXPECT_EQ(answer.value, c.expected);
    }
    Answer unwritable = call("unwritable", json::object());
    EXPECT_EQ(unwritable.rejects, 1);
    EXPECT_NE(unwritable.value.find("invalid UTF-8"), std::string::npos) << unwritable.value;
}

// Texts that bodies write as they got them reach the page as UTF-8: each byte
// that starts no valid sequence becomes U+FFFD, so the reply stays JSON.
TEST(Dispatcher, RepliesAreMadeUtf8) {
    struct Case {
        std::string text;
        std::string reply;
    } cases[] = {
        {"caf\xc3\xa9", "[\"caf\xc3\xa9\"]"},
        {"a\xff", "[\"a\xef\xbf\xbd\"]"},
        {"\xc3(\xed\xa0\x80", "[\"\xef\xbf\xbd(\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\"]"},  // cut short; a surrogate
    };
    for (const auto& c : cases) {
        Answer answer = call("raw_text", json{{"text", c.text}});
        EXPECT_EQ(answer.resolves, 1);
        EXPECT_EQ(answer.value, c.reply);
        EXPECT_FALSE(json::parse(answer.value, nullptr, false).is_discarded()) << answer.value;
    }
}

TEST(Dispatcher, BodiesReachTheInjectedApplication) {
    FakeApp app;
    CommandContext context{app, nullptr, nullptr};
    RecordedCall recorded("app_handle", json::object());
    ASSERT_TRUE(pictorn::dispatch_command(test_table(), context, recorded.invocation));
    EXPECT_EQ(recorded.value, "null");
    ASSERT_EQ(app.emitted().size(), 1u);
    EXPECT_EQ(app.emitted()[0].event, "from-command");
}

}  // namespace
