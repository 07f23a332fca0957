/*
 * Decodes a BMP held in memory into tightly packed rgb8 or rgba8 rows, top row first. The header
 * is read and checked before anything else, then the colour masks, the size limits and the
 * palette, and the pixel loop comes last. That loop does no bounds checks of its own on the file
 * and relies on the earlier ones. Errors come back as values with a short message.
 */
#include "encode/bmp.h"

#include <bit>
#include <string>

namespace pictorn {
namespace {

// Assembles little-endian values byte by byte, so neither alignment nor the host's byte order
// matters; the caller checks the bounds.
uint32_t u16_at(std::span<const uint8_t> b, size_t at) { return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8; }
uint32_t u32_at(std::span<const uint8_t> b, size_t at) { return u16_at(b, at) | u16_at(b, at + 2) << 16; }

// A channel given by a bit mask, scaled to 8 bits.
struct Channel {
    // A zero mask leaves max at 0, which makes the channel read as 0 and avoids a division by
    // zero.
    uint32_t mask = 0;
    int shift = 0;
    uint32_t max = 0;

    explicit Channel(uint32_t m = 0) : mask(m) {
        if (!m) return;
        shift = std::countr_zero(m);
        max = m >> shift;
    }
    uint8_t operator()(uint32_t v) const {
        // For mask 0x7C00 the shift is 10 and max is 31, so a field of 16 becomes 16 * 255 / 31 =
        // 131 and 31 becomes 255. The 64-bit product keeps wide masks from overflowing.
        return max ? uint8_t(uint64_t((v & mask) >> shift) * 255 / max) : 0;
    }
};

constexpr uint32_t kRgb = 0, kBitFields = 3, kAlphaBitFields = 6;

}  // namespace

Result<DecodedImage> decode_bmp(std::span<const uint8_t> b) {
    // 26 bytes are the 14-byte file header plus the smallest accepted info header of 12, enough
    // for the fixed reads up to the core fields.
    if (b.size() < 26 || b[0] != 'B' || b[1] != 'M') return fail("not a BMP file");
    const uint32_t data_offset = u32_at(b, 10);
    const uint32_t header_size = u32_at(b, 14);
    const bool core = header_size == 12;
    if (!core && header_size < 40) return fail("unsupported BMP header size " + std::to_string(header_size));
    if (b.size() < 14 + size_t(header_size)) return fail("BMP header is truncated");

    // 64 bits let the lowest 32-bit height be negated without overflow; the result is then refused
    // as too large.
    int64_t width, height;
    uint32_t bits, compression = kRgb, palette_size = 0;
    if (core) {
        width = u16_at(b, 18), height = u16_at(b, 20), bits = u16_at(b, 24);
    } else {
        width = int32_t(u32_at(b, 18)), height = int32_t(u32_at(b, 22)), bits = u16_at(b, 28);
        compression = u32_at(b, 30), palette_size = u32_at(b, 46);
    }
    // A negative height marks rows stored from the top; core headers hold unsigned sizes, so
    // theirs are always stored from the bottom.
    const bool top_down = height < 0;
    if (top_down) height = -height;
    if (width <= 0 || height <= 0 || width > 0x7FFFFFFF || height > 0x7FFFFFFF)
        return fail("invalid BMP dimensions");
    if (compression != kRgb && compression != kBitFields && compression != kAlphaBitFields)
        return fail("unsupported BMP compression " + std::to_string(compression));
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return fail("unsupported BMP bit count " + std::to_string(bits));
    if (compression != kRgb && bits != 16 && bits != 32) return fail("bit fields need 16 or 32 bits per pixel");

    // Colour masks: defaults, or inside the header (V2 and later), or right after a 40-byte header.
    Channel red, green, blue, alpha;
    if (bits == 16) red = Channel(0x7C00), green = Channel(0x03E0), blue = Channel(0x001F);
    if (bits == 32) red = Channel(0xFF0000), green = Channel(0xFF00), blue = Channel(0xFF);
    size_t palette_at = 14 + header_size;
    if (compression != kRgb) {
        const size_t masks_at = 14 + 40;
        const size_t mask_count = compression == kAlphaBitFields || header_size >= 56 ? 4 : 3;
        if (b.size() < masks_at + 4 * mask_count) return fail("BMP header is truncated");
        red = Channel(u32_at(b, masks_at)), green = Channel(u32_at(b, masks_at + 4));
        blue = Channel(u32_at(b, masks_at + 8));
        if (mask_count == 4) alpha = Channel(u32_at(b, masks_at + 12));
        if (header_size == 40) palette_at += 4 * mask_count;
    }

    // Only a nonzero alpha mask counts: plain 32-bit pixels have their fourth byte ignored and
    // yield rgb8.
    const bool has_alpha = alpha.mask != 0;
    const unsigned channels = has_alpha ? 4 : 3;
    if (auto ok = check_decoded_size(uint64_t(width), uint64_t(height), channels); !ok) return fail(ok.error());

    // Rows are padded to whole 4-byte units: 3 pixels of 24 bits take 9 bytes and are stored in
    // 12.
    const size_t stride = (size_t(width) * bits + 31) / 32 * 4;
    // Dividing the remaining bytes by the stride avoids a product that could overflow; the stride
    // is at least 4 because the width is positive.
    if (data_offset > b.size() || (b.size() - data_offset) / stride < size_t(height))
        return fail("BMP pixel data is truncated");

    std::vector<uint32_t> palette;
    if (bits <= 8) {
        const size_t entry = core ? 3 : 4;
        // A stored count of 0 stands for the full palette, such as 16 entries at 4 bits.
        size_t count = palette_size ? palette_size : size_t(1) << bits;
        if (count > 256 || palette_at + count * entry > b.size()) return fail("BMP palette is invalid");
        for (size_t i = 0; i < count; ++i) {
            const size_t at = palette_at + i * entry;
            // Entries are stored blue, green, red and are packed here as 0xRRGGBB.
            palette.push_back(uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 1]) << 8 | b[at]);
        }
    }

    DecodedImage image{uint32_t(width), uint32_t(height), has_alpha ? PixelFormat::rgba8 : PixelFormat::rgb8, {}};
    image.pixels.resize(size_t(width) * size_t(height) * channels);
    for (size_t y = 0; y < size_t(height); ++y) {
        const uint8_t* row = b.data() + data_offset + (top_down ? y : size_t(height) - 1 - y) * stride;
        uint8_t* out = &image.pixels[y * size_t(width) * channels];
        for (size_t x = 0; x < size_t(width); ++x, out += channels) {
            if (bits <= 8) {
                const size_t bit = x * bits;
                // The leftmost pixel sits in the highest bits: at 4 bits, x = 0 shifts by 4 and x
                // = 1 by 0.
                const unsigned index = (row[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
                // The palette may be shorter than the index range, so an index beyond it gives
                // black.
                const uint32_t c = index < palette.size() ? palette[index] : 0;
                out[0] = uint8_t(c >> 16), out[1] = uint8_t(c >> 8), out[2] = uint8_t(c);
            } else if (bits == 24) {
                out[0] = row[x * 3 + 2], out[1] = row[x * 3 + 1], out[2] = row[x * 3];
            } else {
                const uint32_t v = bits == 16 ? u16_at({row, stride}, x * 2) : u32_at({row, stride}, x * 4);
                out[0] = red(v), out[1] = green(v), out[2] = blue(v);
                if (has_alpha) out[3] = alpha(v);
            }
        }
    }
    return image;
}

}  // namespace pictorn
