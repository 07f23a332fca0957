#pragma once
// A small reader of uncompressed and bit-field BMP files.
#include <cstdint>
#include <span>

#include "encode/image.h"
#include "result.h"

namespace pictorn {

// rgba8 when the file carries an alpha mask, else rgb8.
Result<DecodedImage> decode_bmp(std::span<const uint8_t> bytes);

}  // namespace pictorn
