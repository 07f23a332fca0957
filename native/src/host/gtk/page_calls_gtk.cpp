#include "host/gtk/page_calls_gtk.h"

#include "host/gtk/main_thread.h"
#include "host/page_message.h"

#include <atomic>
#include <memory>

namespace pictorn::host::gtk {

namespace {

using nlohmann::json;

// One answer to one page call; delivered on the main thread, exactly once.
class ReplySlot {
public:
    ReplySlot(WebKitScriptMessageReply* reply, JSCContext* context)
        : reply_(webkit_script_message_reply_ref(reply)),
          context_(JSC_CONTEXT(g_object_ref(context))) {}
    ReplySlot(const ReplySlot&) = delete;
    ReplySlot& operator=(const ReplySlot&) = delete;

    ~ReplySlot() {
        if (!answered_.exchange(true)) {
            send(reply_, context_, R"({"ok":false,"error":"The command ended without an answer"})");
        }
        release(reply_, context_);
    }

    void answer(bool ok, const std::string& value_json) {
        if (answered_.exchange(true)) return;
        std::string text = ok ? R"({"ok":true,"value":)" : R"({"ok":false,"error":)";
        text += value_json;
        text += '}';
        send(reply_, context_, std::move(text));
    }

private:
    static void send(WebKitScriptMessageReply* reply, JSCContext* context, std::string text) {
        auto deliver = [reply, context, text = std::move(text)] {
            JSCValue* value = jsc_value_new_string(context, text.c_str());
            webkit_script_message_reply_return_value(reply, value);
            g_object_unref(value);
        };
        if (on_main_thread()) {
            deliver();
        } else {
            webkit_script_message_reply_ref(reply);
            g_object_ref(context);
            post_to_main(
                [deliver, reply, context] {
                    deliver();
                    release(reply, context);
                },
                [reply, context] { release(reply, context); });
        }
    }

    static void release(WebKitScriptMessageReply* reply, JSCContext* context) {
        if (on_main_thread()) {
            webkit_script_message_reply_unref(reply);
            g_object_unref(context);
        } else {
            post_to_main(
                [reply, context] {
                    webkit_script_message_reply_unref(reply);
                    g_object_unref(context);
                },
                nullptr);
        }
    }

    WebKitScriptMessageReply* reply_;
    JSCContext* context_;
    std::atomic<bool> answered_{false};
};

}  // namespace

std::string json_text(const json& value) {
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::optional<Invocation> read_page_call(JSCValue* value, WebKitScriptMessageReply* reply,
                                         const std::string& window_label) {
    auto slot = std::make_shared<ReplySlot>(reply, jsc_value_get_context(value));
    Result<PageMessage> message = fail(kInvalidMessage);
    if (jsc_value_is_string(value)) {
        char* text = jsc_value_to_string(value);
        message = read_page_message(text);
        g_free(text);
    }
    if (!message) {
        slot->answer(false, json_text(json(message.error())));
        return std::nullopt;
    }
    Invocation call;
    call.command = std::move(message->command);
    call.args = std::move(message->args);
    call.bytes_payload = message->bytes_payload;
    call.window = window_label;
    call.resolve = [slot](std::string reply_json) { slot->answer(true, reply_json); };
    call.reject = [slot](std::string error_json) { slot->answer(false, error_json); };
    return call;
}

void reject_page_call(JSCValue* message, WebKitScriptMessageReply* reply, const std::string& error) {
    std::string text = R"({"ok":false,"error":)" + json_text(json(error)) + "}";
    JSCValue* answer = jsc_value_new_string(jsc_value_get_context(message), text.c_str());
    webkit_script_message_reply_return_value(reply, answer);
    g_object_unref(answer);
}

std::string page_event_script(std::string_view event, const std::string& payload_json) {
    std::string script = "window.__PICTORN_EMIT__&&window.__PICTORN_EMIT__(" +
                         json_text(json(std::string(event))) + ",";
    script.reserve(script.size() + payload_json.size() + 1);
    script += payload_json;
    script += ")";
    return script;
}

}  // namespace pictorn::host::gtk
