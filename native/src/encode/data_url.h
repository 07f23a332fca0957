#pragma once
// Images travel as "data:<media type>;base64,<payload>" texts.
#include <cstdint>
#include <string_view>
#include <vector>

#include "result.h"

namespace pictorn {

// The text after the first comma, or the whole text when it has none.
std::string_view data_url_payload(std::string_view data_url);

// The payload's bytes; errors read "Base64 decode error: " + the decoder's message.
Result<std::vector<uint8_t>> decode_data_url(std::string_view data_url);

}  // namespace pictorn
