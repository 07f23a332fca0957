#pragma once
// A decoded image in its own colour type.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "result.h"

namespace pictorn {

// 16-bit samples are stored big-endian, in PNG byte order.
enum class PixelFormat { gray8, gray_alpha8, rgb8, rgba8, gray16, gray_alpha16, rgb16, rgba16 };

unsigned channel_count(PixelFormat format);
unsigned bytes_per_sample(PixelFormat format);
inline unsigned bytes_per_pixel(PixelFormat format) {
    return channel_count(format) * bytes_per_sample(format);
}

struct DecodedImage {
    uint32_t width = 0;
    uint32_t height = 0;
    PixelFormat format = PixelFormat::rgba8;
    std::vector<uint8_t> pixels;  // rows top-down, no gaps
};

// Decoders refuse images whose pixels would need more bytes than this.
inline constexpr uint64_t kMaxDecodedBytes = 512ull * 1024 * 1024;

// Refuses, before anything is allocated, pixels that would exceed kMaxDecodedBytes.
Result<void> check_decoded_size(uint64_t width, uint64_t height, unsigned bytes_per_pixel);

// 8-bit RGBA copy of any image (16-bit samples rounded to 8 bits).
std::vector<uint8_t> to_rgba8(const DecodedImage& image);
// The same, taking over the pixels of an image that is 8-bit RGBA already.
std::vector<uint8_t> to_rgba8(DecodedImage&& image);

// 8-bit RGB of the image as it looks over white, for formats without alpha.
std::vector<uint8_t> flatten_over_white(const DecodedImage& image);

}  // namespace pictorn
