#pragma once
// JPEG codec (libjpeg-turbo).
#include <cstdint>
#include <span>
#include <vector>

#include "encode/image.h"
#include "result.h"

namespace pictorn {

// Gray JPEGs decode to gray8, all others to rgb8.
Result<DecodedImage> decode_jpeg(std::span<const uint8_t> bytes);

// `rgb` holds width * height 8-bit RGB pixels; quality on the scale 1..100.
Result<std::vector<uint8_t>> encode_jpeg_rgb(const uint8_t* rgb, uint32_t width, uint32_t height,
                                             int quality);

}  // namespace pictorn
