#include "encode/jpeg.h"

#include <turbojpeg.h>

#include <algorithm>
#include <memory>
#include <string>

namespace pictorn {
namespace {

struct TjFree {
    void operator()(void* handle) const { tjDestroy(handle); }
};
using TjHandle = std::unique_ptr<void, TjFree>;

Error tj_error(void* handle) { return fail(tjGetErrorStr2(handle)); }

}  // namespace

Result<DecodedImage> decode_jpeg(std::span<const uint8_t> bytes) {
    TjHandle tj(tjInitDecompress());
    if (!tj) return fail(tjGetErrorStr2(nullptr));
    const auto* data = bytes.data();
    const auto size = static_cast<unsigned long>(bytes.size());

    int width = 0, height = 0, subsampling = 0, colorspace = 0;
    if (tjDecompressHeader3(tj.get(), data, size, &width, &height, &subsampling, &colorspace) != 0)
        return tj_error(tj.get());
    if (width <= 0 || height <= 0) return fail("invalid JPEG dimensions");

    const bool gray = colorspace == TJCS_GRAY;
    const bool cmyk = colorspace == TJCS_CMYK || colorspace == TJCS_YCCK;
    const int pixel_format = gray ? TJPF_GRAY : cmyk ? TJPF_CMYK : TJPF_RGB;
    const unsigned out_channels = gray ? 1 : 3;
    if (auto ok = check_decoded_size(width, height, cmyk ? 4 : out_channels); !ok) return fail(ok.error());

    std::vector<uint8_t> pixels(size_t(width) * height * tjPixelSize[pixel_format]);
    // Warnings (a truncated or damaged stream) count as failures too.
    if (tjDecompress2(tj.get(), data, size, pixels.data(), width, 0, height, pixel_format, 0) != 0)
        return tj_error(tj.get());

    if (cmyk) {
        // libjpeg hands out Adobe's inverted CMYK: each channel times K gives RGB.
        const size_t count = size_t(width) * height;
        for (size_t i = 0; i < count; ++i) {
            const uint8_t* p = &pixels[i * 4];
            for (int c = 0; c < 3; ++c) pixels[i * 3 + c] = uint8_t((p[c] * p[3] + 127) / 255);
        }
        pixels.resize(count * 3);
    }
    return DecodedImage{uint32_t(width), uint32_t(height), gray ? PixelFormat::gray8 : PixelFormat::rgb8,
                        std::move(pixels)};
}

Result<std::vector<uint8_t>> encode_jpeg_rgb(const uint8_t* rgb, uint32_t width, uint32_t height,
                                             int quality) {
    if (width == 0 || height == 0 || width > 65535 || height > 65535)
        return fail("image dimensions " + std::to_string(width) + " x " + std::to_string(height) +
                    " are outside the JPEG limits");
    TjHandle tj(tjInitCompress());
    if (!tj) return fail(tjGetErrorStr2(nullptr));
    unsigned char* out = nullptr;
    unsigned long out_size = 0;
    // Full-resolution chroma: screenshots are mostly text and thin coloured lines.
    if (tjCompress2(tj.get(), rgb, int(width), 0, int(height), TJPF_RGB, &out, &out_size, TJSAMP_444,
                    std::clamp(quality, 1, 100), 0) != 0) {
        Error error = tj_error(tj.get());
        tjFree(out);
        return error;
    }
    std::vector<uint8_t> jpeg(out, out + out_size);
    tjFree(out);
    return jpeg;
}

}  // namespace pictorn
