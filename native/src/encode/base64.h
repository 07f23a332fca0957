#pragma once
// Standard base64 (RFC 4648 alphabet, "=" padding). Decoding is strict: padding is
// required, trailing bits must be zero and any other byte, white space included,
// is an error.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "result.h"

namespace pictorn {

std::string base64_encode(std::span<const uint8_t> bytes);

// Errors: "Invalid symbol B, offset I.", "Invalid input length: N",
// "Invalid last symbol B, offset I." or "Invalid padding" (B, I, N in decimal).
Result<std::vector<uint8_t>> base64_decode(std::string_view text);

}  // namespace pictorn
