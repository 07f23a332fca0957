#pragma once
// WebP codec (libwebp).
#include <cstdint>
#include <span>
#include <vector>

#include "encode/image.h"
#include "result.h"

namespace pictorn {

bool has_webp_signature(std::span<const uint8_t> bytes);

// rgba8 when the file has alpha, else rgb8.
Result<DecodedImage> decode_webp(std::span<const uint8_t> bytes);

// Lossless; rgb8 and rgba8 are taken as they are, other formats go through RGBA.
Result<std::vector<uint8_t>> encode_webp_lossless(const DecodedImage& image);

}  // namespace pictorn
