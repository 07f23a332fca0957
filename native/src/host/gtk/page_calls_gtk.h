#pragma once
// Page -> native calls over the reply-capable script message handler, and the
// scripts that carry native events into a page.
#include <webkit2/webkit2.h>

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "host/host.h"

namespace pictorn::host::gtk {

// JSON text of a value; broken UTF-8 in strings becomes U+FFFD.
std::string json_text(const nlohmann::json& value);

// The call a page's message asks for; its resolve and reject answer the page's
// promise exactly once, from any thread (a call dropped unanswered rejects).
// A malformed or too deeply nested message (read_page_message) is rejected here
// and gives nothing.
std::optional<Invocation> read_page_call(JSCValue* message, WebKitScriptMessageReply* reply,
                                         const std::string& window_label);

// Rejects a call that arrived when no application is there to answer it.
void reject_page_call(JSCValue* message, WebKitScriptMessageReply* reply, const std::string& error);

// The script that hands an event to the page's listeners.
std::string page_event_script(std::string_view event, const std::string& payload_json);

}  // namespace pictorn::host::gtk
