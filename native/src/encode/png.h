#pragma once
// PNG codec. The encoder is the one fast setting shared by screen captures and
// saved files: row stripes are filtered and deflated in parallel into one zlib
// stream.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "encode/image.h"
#include "result.h"

namespace pictorn {

// `stride` is the distance in bytes between the starts of two rows.
Result<std::vector<uint8_t>> encode_png(const uint8_t* pixels, uint32_t width, uint32_t height,
                                        size_t stride, PixelFormat format);

inline Result<std::vector<uint8_t>> encode_png_rgba(const uint8_t* rgba, uint32_t width,
                                                    uint32_t height, size_t stride) {
    return encode_png(rgba, width, height, stride, PixelFormat::rgba8);
}

inline Result<std::vector<uint8_t>> encode_png(const DecodedImage& image) {
    return encode_png(image.pixels.data(), image.width, image.height,
                      size_t(image.width) * bytes_per_pixel(image.format), image.format);
}

// Palette and low bit depths are expanded to 8 bits, tRNS to an alpha channel.
Result<DecodedImage> decode_png(std::span<const uint8_t> bytes);

}  // namespace pictorn
