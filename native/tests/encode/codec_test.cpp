/*
 * Checks the PNG, JPEG and WebP encoders and decoders in memory. Several tests build a known
 * picture with synthetic_image, encode it, decode the bytes again and compare format and pixels.
 * PNG output is also read by libpng directly, so a mistake shared by encode_png and decode_png
 * would still show. decode_image is then given headers that claim huge sizes, unknown signatures,
 * and cut or damaged files, and has to answer with an error instead of a crash.
 */
#include <gtest/gtest.h>

#include <png.h>

#include <string>
#include <vector>

#include "encode/encoder.h"
#include "encode/jpeg.h"
#include "encode/png.h"
#include "encode/webp.h"
#include "test_images.h"

namespace pictorn {
namespace {

using test::libpng_decode;
using test::synthetic_image;

// Bit depth plays no part here: gray8 and gray16 share one colour type, and the caller compares
// the depth separately.
int libpng_color_type(PixelFormat format) {
    switch (channel_count(format)) {
        case 1: return PNG_COLOR_TYPE_GRAY;
        case 2: return PNG_COLOR_TYPE_GRAY_ALPHA;
        case 3: return PNG_COLOR_TYPE_RGB;
        default: return PNG_COLOR_TYPE_RGB_ALPHA;
    }
}

// Sixteen-bit samples need no byte swap in the comparisons, because synthetic_image stores the
// high byte first, which is also PNG's order, and libpng_decode asks libpng for no conversion.
TEST(PngEncoder, RoundTripsEveryColourTypeThroughLibspngAndLibpng) {
    const PixelFormat formats[] = {PixelFormat::gray8,  PixelFormat::gray_alpha8,  PixelFormat::rgb8,
                                   PixelFormat::rgba8,  PixelFormat::gray16,       PixelFormat::gray_alpha16,
                                   PixelFormat::rgb16,  PixelFormat::rgba16};
    struct Size { uint32_t width, height; };
    const Size sizes[] = {{1, 1}, {7, 3}, {1, 700}, {640, 480}};  // the large ones span many stripes
    for (PixelFormat format : formats) {
        for (Size size : sizes) {
            const DecodedImage image = synthetic_image(size.width, size.height, format);
            auto png = encode_png(image);
            ASSERT_TRUE(png.ok()) << png.error();
            const std::string where = "format " + std::to_string(int(format)) + ", " +
                                      std::to_string(size.width) + " x " + std::to_string(size.height);

            auto spng = decode_png(*png);
            ASSERT_TRUE(spng.ok()) << where << ": " << spng.error();
            EXPECT_EQ(spng->format, format) << where;
            EXPECT_EQ(spng->width, size.width) << where;
            EXPECT_TRUE(spng->pixels == image.pixels) << where;

            const test::LibpngImage libpng = libpng_decode(*png);
            ASSERT_EQ(libpng.error, "") << where;
            EXPECT_EQ(libpng.color_type, libpng_color_type(format)) << where;
            EXPECT_EQ(libpng.bit_depth, int(8 * bytes_per_sample(format))) << where;
            EXPECT_TRUE(libpng.pixels == image.pixels) << where;
        }
    }
}

TEST(PngEncoder, ReadsRowsAtTheGivenStride) {
    const uint32_t width = 3, height = 2;
    // Each row holds 3 x 4 = 12 pixel bytes and 5 filler bytes, 17 in all. Pixel values reach at
    // most 50 + 11 = 61, so a filler byte of 0xEE (238) that slipped into the output could not
    // pass for a pixel.
    const size_t stride = width * 4 + 5;
    std::vector<uint8_t> padded(stride * height, 0xEE);
    std::vector<uint8_t> packed;
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t i = 0; i < width * 4; ++i) {
            padded[y * stride + i] = uint8_t(y * 50 + i);
            packed.push_back(uint8_t(y * 50 + i));
        }
    auto png = encode_png_rgba(padded.data(), width, height, stride);
    ASSERT_TRUE(png.ok());
    EXPECT_EQ(libpng_decode(*png).pixels, packed);
}

TEST(PngEncoder, RefusesEmptyImages) {
    // The buffer and stride are valid for one pixel, which leaves the zero width or height as the
    // reason for refusal.
    uint8_t pixel[4] = {};
    EXPECT_FALSE(encode_png_rgba(pixel, 0, 1, 4).ok());
    EXPECT_FALSE(encode_png_rgba(pixel, 1, 0, 4).ok());
}

TEST(PngDecoder, KeepsOrExpandsTheFilesColourType) {
    const uint8_t palette[] = {255, 0, 0, 0, 0, 255};
    // One alpha value for two palette entries: entry 0 gets 128 and entry 1, having none, comes
    // out opaque at 255.
    const uint8_t palette_alpha[] = {128};
    const uint8_t indices[] = {0, 1};
    // Two one-bit pixels sit in the top bits, 1 then 0, and widen to 255 and 0.
    const uint8_t gray1[] = {0b10000000};
    const uint8_t gray8[] = {10, 20};
    // The transparent gray level is 20, so the pixel 10 keeps alpha 255 and the pixel 20 gets
    // alpha 0.
    const uint8_t gray_trns[] = {20};
    const uint8_t rgb16[] = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC};
    struct Case {
        std::string name;
        std::vector<uint8_t> file;
        PixelFormat format;
        std::vector<uint8_t> pixels;
    };
    const Case cases[] = {
        {"palette", test::libpng_encode(indices, 2, 1, PNG_COLOR_TYPE_PALETTE, 8, palette, 2),
         PixelFormat::rgb8, {255, 0, 0, 0, 0, 255}},
        {"palette with tRNS",
         test::libpng_encode(indices, 2, 1, PNG_COLOR_TYPE_PALETTE, 8, palette, 2, palette_alpha, 1),
         PixelFormat::rgba8, {255, 0, 0, 128, 0, 0, 255, 255}},
        {"1-bit gray", test::libpng_encode(gray1, 2, 1, PNG_COLOR_TYPE_GRAY, 1), PixelFormat::gray8, {255, 0}},
        {"gray with tRNS", test::libpng_encode(gray8, 2, 1, PNG_COLOR_TYPE_GRAY, 8, nullptr, 0, gray_trns, 1),
         PixelFormat::gray_alpha8, {10, 255, 20, 0}},
        {"16-bit RGB", test::libpng_encode(rgb16, 1, 1, PNG_COLOR_TYPE_RGB, 16), PixelFormat::rgb16,
         {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC}},
    };
    for (const Case& c : cases) {
        // libpng_encode returns an empty vector when libpng fails; stopping here keeps a broken
        // fixture from looking like a decoder error.
        ASSERT_FALSE(c.file.empty()) << c.name;
        auto image = decode_png(c.file);
        ASSERT_TRUE(image.ok()) << c.name << ": " << image.error();
        EXPECT_EQ(image->format, c.format) << c.name;
        EXPECT_EQ(image->pixels, c.pixels) << c.name;
    }
}

TEST(ImageDecoding, RefusesImagesBeyondTheMemoryLimitFromTheHeader) {
    // Headers that claim more pixels than the limit, followed by stub data.
    const std::vector<uint8_t> jpeg = {
        0xFF, 0xD8,                                                          // SOI
        0xFF, 0xC0, 0, 17, 8, 0x75, 0x30, 0x75, 0x30, 3, 1, 0x11, 0, 2, 0x11, 0, 3, 0x11, 0,  // SOF0 30000 x 30000
        0xFF, 0xDA, 0, 12, 3, 1, 0, 2, 0, 3, 0, 0, 63, 0,                     // SOS
        0x12, 0x34, 0xFF, 0xD9};
    // VP8L stores width minus one in the low 14 bits, height minus one in the next 14 and the
    // alpha flag in bit 28. At four bytes a pixel this is about 1.07 billion bytes, roughly twice
    // the 512 MiB limit.
    const uint32_t vp8l_size = 16382 | 16382u << 14 | 1u << 28;                // 16383 x 16383 with alpha
    std::vector<uint8_t> webp = {'R', 'I', 'F', 'F', 30, 0, 0, 0, 'W', 'E', 'B', 'P', 'V', 'P', '8', 'L',
                                 10, 0, 0, 0, 0x2F, uint8_t(vp8l_size), uint8_t(vp8l_size >> 8),
                                 uint8_t(vp8l_size >> 16), uint8_t(vp8l_size >> 24), 0, 0, 0, 0, 0, 0, 0, 0, 0};
    const std::vector<uint8_t> files[] = {test::huge_png_header(), jpeg, webp};
    for (const auto& file : files) {
        auto image = decode_image(file);
        ASSERT_FALSE(image.ok());
        // The stub data would make a decoder fail in any case, so the message is checked to show
        // that the size was the reason.
        EXPECT_NE(image.error().find("too large"), std::string::npos) << image.error();
    }
}

TEST(ImageDecoding, TellsTheFormatBySignature) {
    const DecodedImage rgb = synthetic_image(16, 9, PixelFormat::rgb8);
    const std::vector<uint8_t> png = *encode_png(rgb);
    const std::vector<uint8_t> jpeg = *encode_jpeg_rgb(rgb.pixels.data(), 16, 9, 90);
    const std::vector<uint8_t> webp = *encode_webp_lossless(rgb);
    EXPECT_EQ(decode_image(png)->format, PixelFormat::rgb8);
    EXPECT_EQ(decode_image(jpeg)->format, PixelFormat::rgb8);
    EXPECT_EQ(decode_image(webp)->pixels, rgb.pixels);  // lossless

    // The last entry is a PNG signature cut after three of its eight bytes.
    const std::vector<uint8_t> unknown[] = {{}, {'G', 'I', 'F', '8', '9', 'a'}, {0x89, 'P', 'N'}};
    for (const auto& bytes : unknown) {
        auto image = decode_image(bytes);
        ASSERT_FALSE(image.ok());
        EXPECT_EQ(image.error(), "The image format could not be determined");
    }
}

TEST(ImageDecoding, TruncatedOrDamagedFilesFailWithTheCodecsMessage) {
    const DecodedImage image = synthetic_image(64, 48, PixelFormat::rgba8);
    // JPEG has no alpha channel, so its file is made from the picture laid over white.
    const DecodedImage rgb{image.width, image.height, PixelFormat::rgb8, flatten_over_white(image)};
    const std::vector<uint8_t> files[] = {
        *encode_png(image),
        *encode_jpeg_rgb(rgb.pixels.data(), rgb.width, rgb.height, 90),
        *encode_webp_lossless(image),
    };
    for (const auto& file : files) {
        // The short lengths end in or near the headers, the fractions further in. Each must stay
        // within file.size(), since the copy below does no check of its own.
        for (size_t keep : {size_t(3), size_t(12), size_t(30), file.size() / 2, file.size() * 3 / 4}) {
            std::vector<uint8_t> cut(file.begin(), file.begin() + keep);
            auto decoded = decode_image(cut);
            EXPECT_FALSE(decoded.ok()) << "kept " << keep << " of " << file.size();
            if (!decoded.ok()) {
                EXPECT_FALSE(decoded.error().empty());
            }
        }
        std::vector<uint8_t> damaged = file;
        // Starting at byte 20 leaves the signatures intact, so the damage reaches the matching
        // decoder instead of being turned away as an unknown format.
        for (size_t i = 20; i < damaged.size(); i += 7) damaged[i] ^= 0x5A;
        (void)decode_image(damaged);  // any outcome but a crash
    }
}

TEST(JpegCodec, EncodesAtTheGivenQuality) {
    const DecodedImage image = synthetic_image(64, 64, PixelFormat::rgb8);
    auto low = encode_jpeg_rgb(image.pixels.data(), 64, 64, 10);
    auto high = encode_jpeg_rgb(image.pixels.data(), 64, 64, 100);
    ASSERT_TRUE(low.ok() && high.ok());
    EXPECT_LT(low->size(), high->size());
    auto decoded = decode_jpeg(*high);
    ASSERT_TRUE(decoded.ok());
    EXPECT_EQ(decoded->width, 64u);
    EXPECT_EQ(decoded->format, PixelFormat::rgb8);
}

TEST(WebpCodec, LosslessKeepsEveryPixelIncludingTransparentColour) {
    DecodedImage image = synthetic_image(33, 17, PixelFormat::rgba8);
    // A fully transparent pixel with a colour of its own: a WebP encoder may discard colour under
    // zero alpha to save space, and the exact comparison below would then fail.
    image.pixels[0] = 90, image.pixels[1] = 80, image.pixels[2] = 70, image.pixels[3] = 0;
    auto webp = encode_webp_lossless(image);
    ASSERT_TRUE(webp.ok()) << webp.error();
    auto decoded = decode_webp(*webp);
    ASSERT_TRUE(decoded.ok()) << decoded.error();
    EXPECT_EQ(decoded->format, PixelFormat::rgba8);
    EXPECT_TRUE(decoded->pixels == image.pixels);

    // WebP holds eight-bit samples, so a 16-bit gray picture cannot come back as it was. Both
    // sides go through to_rgba8 and are compared there.
    const DecodedImage gray = synthetic_image(5, 4, PixelFormat::gray16);
    auto from_gray = decode_webp(*encode_webp_lossless(gray));
    ASSERT_TRUE(from_gray.ok());
    std::vector<uint8_t> rgba = to_rgba8(gray);
    std::vector<uint8_t> got = to_rgba8(*from_gray);
    EXPECT_EQ(got, rgba);
}

}  // namespace
}  // namespace pictorn
