/*
 * Checks the pixel helpers and the BMP reader on pictures small enough to work out by hand. Colour
 * is laid over white, each pixel format is widened to RGBA, and the cap on decoded size is probed
 * at its edge. BMP files are assembled byte by byte with make_bmp, so a case can describe a
 * layout, or break one, without a file on disk.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "encode/bmp.h"
#include "encode/image.h"

namespace pictorn {
namespace {

TEST(FlattenOverWhite, CompositesInSinglePrecisionWithRoundingHalfAway) {
    struct Case { std::array<uint8_t, 4> rgba; std::array<uint8_t, 3> rgb; };
    // Each channel c becomes c x a / 255 + 255 - a, rounded. For 50 at alpha 64 that is 12.55 +
    // 191 = 203.55 and so 204, where cutting off the fraction would give 203.
    const Case cases[] = {
        {{10, 20, 30, 128}, {132, 137, 142}},
        {{0, 0, 0, 128}, {127, 127, 127}},
        {{0, 0, 0, 127}, {128, 128, 128}},
        {{10, 20, 30, 0}, {255, 255, 255}},       // fully transparent: white whatever the colour
        {{0, 0, 0, 0}, {255, 255, 255}},
        {{10, 20, 30, 255}, {10, 20, 30}},        // opaque: unchanged
        {{255, 255, 255, 1}, {255, 255, 255}},
        {{0, 0, 0, 1}, {254, 254, 254}},
        {{0, 0, 0, 254}, {1, 1, 1}},
        {{200, 100, 50, 64}, {241, 216, 204}},
    };
    for (const Case& c : cases) {
        DecodedImage image{1, 1, PixelFormat::rgba8, {c.rgba.begin(), c.rgba.end()}};
        const std::vector<uint8_t> rgb = flatten_over_white(image);
        EXPECT_EQ(rgb, std::vector<uint8_t>(c.rgb.begin(), c.rgb.end()))
            << int(c.rgba[0]) << "," << int(c.rgba[1]) << "," << int(c.rgba[2]) << " @ " << int(c.rgba[3]);
    }
}

TEST(ToRgba8, ExpandsEveryPixelFormat) {
    struct Case { PixelFormat format; std::vector<uint8_t> pixel; std::vector<uint8_t> rgba; };
    // Gray is copied to all three colours and a missing alpha becomes 255. Sixteen-bit samples are
    // stored high byte first, and the expected value equals that byte: 0x7F 0x80 gives 127.
    const Case cases[] = {
        {PixelFormat::gray8, {7}, {7, 7, 7, 255}},
        {PixelFormat::gray_alpha8, {7, 9}, {7, 7, 7, 9}},
        {PixelFormat::rgb8, {1, 2, 3}, {1, 2, 3, 255}},
        {PixelFormat::rgba8, {1, 2, 3, 4}, {1, 2, 3, 4}},
        {PixelFormat::gray16, {0xFF, 0xFF}, {255, 255, 255, 255}},
        {PixelFormat::gray_alpha16, {0x80, 0x00, 0x00, 0x80}, {128, 128, 128, 0}},
        {PixelFormat::rgb16, {0x01, 0x00, 0x7F, 0x80, 0xFE, 0xFF}, {1, 127, 254, 255}},
        {PixelFormat::rgba16, {0, 0, 0, 0, 0, 0, 0x12, 0x34}, {0, 0, 0, 18}},
    };
    for (const Case& c : cases) {
        DecodedImage image{1, 1, c.format, c.pixel};
        EXPECT_EQ(to_rgba8(image), c.rgba) << int(c.format);
    }
}

// --- BMP -----------------------------------------------------------------

void put16(std::vector<uint8_t>& b, size_t at, uint32_t v) { b[at] = uint8_t(v), b[at + 1] = uint8_t(v >> 8); }
// Little-endian, as BMP headers are. The vector must already reach to at + 4, since bytes are
// overwritten in place and not appended.
void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) { put16(b, at, v), put16(b, at + 2, v >> 16); }

// A BMP with a 40-byte (or larger) info header; `extra` follows the header
// (masks or palette) and `rows` is the pixel data as stored.
std::vector<uint8_t> make_bmp(int32_t width, int32_t height, uint16_t bits, uint32_t compression,
                              const std::vector<uint8_t>& extra, const std::vector<uint8_t>& rows,
                              uint32_t header_size = 40) {
    // The file header takes 14 bytes ahead of the info header. Both start zeroed, so fields not
    // set below, such as the count of palette colours, stay 0.
    std::vector<uint8_t> b(14 + header_size);
    b[0] = 'B', b[1] = 'M';
    const uint32_t offset = uint32_t(b.size() + extra.size());
    put32(b, 2, uint32_t(offset + rows.size()));
    put32(b, 10, offset);
    put32(b, 14, header_size);
    put32(b, 18, uint32_t(width));
    // A negative height marks rows stored from the top down; the cast keeps its two's complement
    // bits, so -2 is written as FE FF FF FF.
    put32(b, 22, uint32_t(height));
    put16(b, 26, 1);
    put16(b, 28, bits);
    put32(b, 30, compression);
    b.insert(b.end(), extra.begin(), extra.end());
    b.insert(b.end(), rows.begin(), rows.end());
    return b;
}

TEST(BmpReader, DecodesCommonLayouts) {
    struct Case {
        std::string name;
        std::vector<uint8_t> file;
        PixelFormat format;
        std::vector<uint8_t> pixels;  // top row first
    };
    // Pixels are stored as blue, green, red, and rows are padded to four bytes. The first case
    // stores 1 2 3 and then 4 5 6 with the bottom row first, so the result starts with 6 5 4.
    const Case cases[] = {
        {"24-bit bottom-up, padded rows",
         make_bmp(1, 2, 24, 0, {}, {1, 2, 3, 0, 4, 5, 6, 0}),
         PixelFormat::rgb8, {6, 5, 4, 3, 2, 1}},
        {"24-bit top-down",
         make_bmp(1, -2, 24, 0, {}, {1, 2, 3, 0, 4, 5, 6, 0}),
         PixelFormat::rgb8, {3, 2, 1, 6, 5, 4}},
        {"32-bit without masks ignores the fourth byte",
         make_bmp(2, 1, 32, 0, {}, {1, 2, 3, 9, 4, 5, 6, 9}),
         PixelFormat::rgb8, {3, 2, 1, 6, 5, 4}},
        {"32-bit bit fields with alpha (V4 header)",
         [] {
             // Read as a little-endian word the pixel is 0x80332211, from which the masks take red
             // 0x33, green 0x22, blue 0x11 and alpha 0x80.
             std::vector<uint8_t> f = make_bmp(1, 1, 32, 3, {}, {0x11, 0x22, 0x33, 0x80}, 108);
             // A V4 header holds the masks itself, from byte 14 + 40 = 54, so they are patched in
             // instead of being passed as extra.
             put32(f, 54, 0x00FF0000), put32(f, 58, 0x0000FF00), put32(f, 62, 0x000000FF), put32(f, 66, 0xFF000000);
             return f;
         }(),
         PixelFormat::rgba8, {0x33, 0x22, 0x11, 0x80}},
        {"16-bit 5-6-5 bit fields",
         make_bmp(1, 1, 16, 3, {0x00, 0xF8, 0, 0, 0xE0, 0x07, 0, 0, 0x1F, 0, 0, 0}, {0x1F, 0xF8, 0, 0}),
         PixelFormat::rgb8, {255, 0, 255}},
        {"8-bit palette",
         [] {
             std::vector<uint8_t> f = make_bmp(3, 1, 8, 0, {10, 20, 30, 0, 40, 50, 60, 0}, {1, 0, 1, 0});
             // Sets the number of colours in use. Zero would stand for all 256 entries of an
             // eight-bit palette, of which this file holds two.
             put32(f, 46, 2);
             return f;
         }(),
         PixelFormat::rgb8, {60, 50, 40, 30, 20, 10, 60, 50, 40}},
        {"1-bit palette",
         make_bmp(3, 1, 1, 0, {0, 0, 0, 0, 255, 255, 255, 0}, {0b10100000, 0, 0, 0}),
         PixelFormat::rgb8, {255, 255, 255, 0, 0, 0, 255, 255, 255}},
    };
    for (const Case& c : cases) {
        auto image = decode_bmp(c.file);
        ASSERT_TRUE(image.ok()) << c.name << ": " << image.error();
        EXPECT_EQ(image->format, c.format) << c.name;
        EXPECT_EQ(image->pixels, c.pixels) << c.name;
    }
}

TEST(BmpReader, RefusesBrokenOrOversizedFiles) {
    // Rows take 4 x 3 = 12 bytes, so four of them need 48 and the file has 40.
    std::vector<uint8_t> truncated = make_bmp(4, 4, 24, 0, {}, std::vector<uint8_t>(40));
    const std::vector<uint8_t> files[] = {
        truncated,
        make_bmp(0, 1, 24, 0, {}, {0, 0, 0, 0}),
        make_bmp(1, 1, 8, 1, {}, {0, 0, 0, 0}),  // RLE
        make_bmp(1, 1, 7, 0, {}, {0, 0, 0, 0}),
        std::vector<uint8_t>(truncated.begin(), truncated.begin() + 20),
    };
    for (const auto& file : files) EXPECT_FALSE(decode_bmp(file).ok());

    // 20000 x 20000 is refused from the header, before any pixel memory is taken.
    auto huge = decode_bmp(make_bmp(20000, 20000, 32, 0, {}, {}));
    ASSERT_FALSE(huge.ok());
    // The file has no pixel data either, so the message is checked to show that the size was the
    // reason.
    EXPECT_NE(huge.error().find("too large"), std::string::npos) << huge.error();
}

TEST(DecodedSizeLimit, AllowsUpTo512MiBOfPixels) {
    EXPECT_TRUE(check_decoded_size(16384, 8192, 4).ok());  // exactly 512 MiB
    // One more row adds 16384 x 4 = 65536 bytes to a size that had just reached the limit.
    EXPECT_FALSE(check_decoded_size(16384, 8193, 4).ok());
    // The product is close to 2 to the power of 67 and does not fit into 64 bits, so a plain
    // multiplication would wrap around.
    EXPECT_FALSE(check_decoded_size(0xFFFFFFFF, 0xFFFFFFFF, 8).ok());
}

}  // namespace
}  // namespace pictorn
