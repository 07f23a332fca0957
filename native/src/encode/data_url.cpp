/*
 * Takes the payload behind the first comma and decodes it as base64; the part before the comma is
 * not examined, so bare base64 works too.
 */
#include "encode/data_url.h"

#include "encode/base64.h"

namespace pictorn {

std::string_view data_url_payload(std::string_view data_url) {
    size_t comma = data_url.find(',');
    return comma == std::string_view::npos ? data_url : data_url.substr(comma + 1);
}

Result<std::vector<uint8_t>> decode_data_url(std::string_view data_url) {
    auto bytes = base64_decode(data_url_payload(data_url));
    if (!bytes) return fail("Base64 decode error: " + bytes.error());
    return std::move(bytes).value();
}

}  // namespace pictorn
