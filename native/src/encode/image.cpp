#include "encode/image.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace pictorn {

unsigned channel_count(PixelFormat format) {
    switch (format) {
        case PixelFormat::gray8:
        case PixelFormat::gray16: return 1;
        case PixelFormat::gray_alpha8:
        case PixelFormat::gray_alpha16: return 2;
        case PixelFormat::rgb8:
        case PixelFormat::rgb16: return 3;
        case PixelFormat::rgba8:
        case PixelFormat::rgba16: return 4;
    }
    return 4;
}

unsigned bytes_per_sample(PixelFormat format) {
    switch (format) {
        case PixelFormat::gray16:
        case PixelFormat::gray_alpha16:
        case PixelFormat::rgb16:
        case PixelFormat::rgba16: return 2;
        default: return 1;
    }
}

Result<void> check_decoded_size(uint64_t width, uint64_t height, unsigned bytes_per_pixel) {
    // Both factors fit in 32 bits, so the product cannot overflow before the check.
    uint64_t pixels = width * height;
    if (pixels > kMaxDecodedBytes / bytes_per_pixel)
        return fail("The image is too large: " + std::to_string(width) + " x " + std::to_string(height) +
                    " pixels exceed the limit of " + std::to_string(kMaxDecodedBytes) + " bytes of pixels");
    return {};
}

std::vector<uint8_t> to_rgba8(const DecodedImage& image) {
    const size_t count = size_t(image.width) * image.height;
    const unsigned channels = channel_count(image.format);
    const unsigned sample_bytes = bytes_per_sample(image.format);
    if (image.format == PixelFormat::rgba8) return image.pixels;

    auto sample = [&](const uint8_t* p, unsigned c) -> uint8_t {
        if (sample_bytes == 1) return p[c];
        unsigned v = unsigned(p[2 * c]) << 8 | p[2 * c + 1];
        return uint8_t((v * 255 + 32767) / 65535);
    };
    std::vector<uint8_t> out(count * 4);
    const uint8_t* in = image.pixels.data();
    for (size_t i = 0; i < count; ++i, in += channels * sample_bytes) {
        uint8_t* o = &out[i * 4];
        if (channels <= 2) {
            o[0] = o[1] = o[2] = sample(in, 0);
            o[3] = channels == 2 ? sample(in, 1) : 255;
        } else {
            o[0] = sample(in, 0);
            o[1] = sample(in, 1);
            o[2] = sample(in, 2);
            o[3] = channels == 4 ? sample(in, 3) : 255;
        }
    }
    return out;
}

std::vector<uint8_t> to_rgba8(DecodedImage&& image) {
    if (image.format == PixelFormat::rgba8) return std::move(image.pixels);
    return to_rgba8(static_cast<const DecodedImage&>(image));
}

std::vector<uint8_t> flatten_over_white(const DecodedImage& image) {
    const std::vector<uint8_t> rgba = to_rgba8(image);
    const size_t count = rgba.size() / 4;
    std::vector<uint8_t> rgb(count * 3);
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* p = &rgba[i * 4];
        uint8_t* o = &rgb[i * 3];
        const uint8_t a = p[3];
        if (a == 255) {
            o[0] = p[0], o[1] = p[1], o[2] = p[2];
        } else if (a == 0) {
            o[0] = o[1] = o[2] = 255;
        } else {
            // Single precision, in this order; this file is built without FP contraction.
            const float alpha = float(a) / 255.0f;
            const float white = (1.0f - alpha) * 255.0f;
            for (int c = 0; c < 3; ++c) {
                const float v = float(p[c]) * alpha + white;
                o[c] = uint8_t(std::clamp(std::round(v), 0.0f, 255.0f));
            }
        }
    }
    return rgb;
}

}  // namespace pictorn
