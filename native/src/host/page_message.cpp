#include "host/page_message.h"

namespace pictorn::host {

namespace {

using nlohmann::json;

// The library's own tree builder (its parser keeps no stack of its own), stopped
// as soon as the nesting passes the bound.
class BoundedTreeBuilder : public nlohmann::detail::json_sax_dom_parser<json> {
public:
    explicit BoundedTreeBuilder(json& root) : json_sax_dom_parser(root, false) {}

    bool start_object(std::size_t elements) { return enter() && json_sax_dom_parser::start_object(elements); }
    bool start_array(std::size_t elements) { return enter() && json_sax_dom_parser::start_array(elements); }
    bool end_object() {
        --depth_;
        return json_sax_dom_parser::end_object();
    }
    bool end_array() {
        --depth_;
        return json_sax_dom_parser::end_array();
    }

    bool too_deep() const { return too_deep_; }

private:
    bool enter() {
        if (++depth_ <= kMaxMessageNesting) return true;
        too_deep_ = true;
        return false;
    }

    std::size_t depth_ = 0;
    bool too_deep_ = false;
};

}  // namespace

std::string too_deep_message_text() {
    return std::string(kInvalidMessage) + ": nested deeper than " + std::to_string(kMaxMessageNesting) + " levels";
}

Result<PageMessage> read_page_message(std::string_view text) {
    json message;
    BoundedTreeBuilder builder(message);
    if (!json::sax_parse(text, &builder)) return fail(builder.too_deep() ? too_deep_message_text() : kInvalidMessage);
    if (!message.is_object()) return fail(kInvalidMessage);
    auto command = message.find("cmd");
    if (command == message.end() || !command->is_string()) return fail(kInvalidMessage);

    PageMessage call;
    call.command = std::move(command->get_ref<std::string&>());
    auto bytes = message.find("bytes");
    if (bytes != message.end() && *bytes == true) {
        call.bytes_payload = true;
        return call;
    }
    auto args = message.find("args");
    if (args != message.end() && args->is_object()) call.args = std::move(*args);
    return call;
}

}  // namespace pictorn::host
