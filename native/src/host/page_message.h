#pragma once
// The text a page posts for one command call, read the same way by every host:
//   {"cmd": name, "args": {...}}   or   {"cmd": name, "bytes": true}
// (the second when the page passed raw bytes). Arguments that are not an object
// count as none.
#include <cstddef>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "result.h"

namespace pictorn::host {

// Commands need a handful of levels; deeper arrays and objects (the message
// itself counted) are refused while the text is read, before anything that
// recurses over a value (copies, writers) could meet them.
inline constexpr std::size_t kMaxMessageNesting = 256;

inline constexpr const char* kInvalidMessage = "invalid command message";
// kInvalidMessage + ": nested deeper than 256 levels"
std::string too_deep_message_text();

struct PageMessage {
    std::string command;
    nlohmann::json args = nlohmann::json::object();
    bool bytes_payload = false;
};

// The call the text asks for, or the text that rejects it.
Result<PageMessage> read_page_message(std::string_view text);

}  // namespace pictorn::host
