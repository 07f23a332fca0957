#include "encode/png.h"

#include <libdeflate.h>
#include <spng.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <thread>

namespace pictorn {
namespace {

// zlib deflates (its streams can be cut at byte boundaries and joined); the
// checksums come from libdeflate, several times faster than zlib's.
// Measured on desktop screenshots: no row filter with zlib's fastest level
// compresses best per millisecond (flat colours and text give long matches),
// and stripes of about this many input bytes keep every thread busy.
constexpr int kDeflateLevel = 1;
constexpr size_t kStripeBytes = 128 * 1024;
constexpr unsigned kMaxThreads = 16;

void put_u32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 24), p[1] = uint8_t(v >> 16), p[2] = uint8_t(v >> 8), p[3] = uint8_t(v);
}

uint8_t png_color_type(PixelFormat format) {
    switch (channel_count(format)) {
        case 1: return 0;
        case 2: return 4;
        case 3: return 2;
        default: return 6;
    }
}

// One stripe of rows, deflated on its own and ended on a byte boundary so that
// the stripes concatenate into a single deflate stream.
struct Stripe {
    size_t first_row = 0;
    size_t row_count = 0;
    std::unique_ptr<uint8_t[]> deflated;  // not zero-filled: untouched pages cost nothing
    size_t deflated_size = 0;
    uint32_t adler = 1;
    std::string error;
};

class StripeDeflater {
public:
    ~StripeDeflater() {
        if (ready_) deflateEnd(&z_);
    }

    void run(Stripe& stripe, const uint8_t* pixels, size_t stride, size_t row_bytes, bool last) {
        int rc = ready_ ? deflateReset(&z_) : deflateInit2(&z_, kDeflateLevel, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
        if (rc != Z_OK) return set_error(stripe, rc);
        ready_ = true;

        const size_t filtered_row = row_bytes + 1;
        const size_t capacity = deflateBound(&z_, filtered_row * stripe.row_count) + 16;
        stripe.deflated.reset(new uint8_t[capacity]);
        z_.next_out = stripe.deflated.get();
        z_.avail_out = uInt(capacity);

        // Rows go through a small buffer, each behind its filter byte (0, none).
        const size_t batch = std::max<size_t>(1, 65536 / filtered_row);
        rows_.resize(batch * filtered_row);
        for (size_t row = 0; row < stripe.row_count; row += batch) {
            const size_t n = std::min(batch, stripe.row_count - row);
            for (size_t k = 0; k < n; ++k) {
                uint8_t* out = &rows_[k * filtered_row];
                out[0] = 0;
                std::memcpy(out + 1, pixels + (stripe.first_row + row + k) * stride, row_bytes);
            }
            if (!feed(stripe, rows_.data(), n * filtered_row, Z_NO_FLUSH)) return;
        }
        if (!feed(stripe, nullptr, 0, last ? Z_FINISH : Z_SYNC_FLUSH)) return;
        stripe.deflated_size = capacity - z_.avail_out;
    }

private:
    bool feed(Stripe& stripe, const uint8_t* data, size_t size, int flush) {
        if (size) stripe.adler = libdeflate_adler32(stripe.adler, data, size);  // null would reset it
        z_.next_in = const_cast<uint8_t*>(data);
        z_.avail_in = uInt(size);
        int rc = deflate(&z_, flush);
        // deflateBound leaves room for everything, so input or output never runs short.
        bool done = flush == Z_FINISH ? rc == Z_STREAM_END : rc == Z_OK && z_.avail_in == 0;
        if (!done) set_error(stripe, rc == Z_OK ? Z_BUF_ERROR : rc);
        return done;
    }

    void set_error(Stripe& stripe, int rc) {
        stripe.error = std::string("zlib error: ") + (z_.msg ? z_.msg : zError(rc));
    }

    z_stream z_{};
    bool ready_ = false;
    std::vector<uint8_t> rows_;
};

void append_chunk(std::vector<uint8_t>& png, const char type[4], const uint8_t* data, size_t size) {
    uint8_t head[8];
    put_u32(head, uint32_t(size));
    std::memcpy(head + 4, type, 4);
    png.insert(png.end(), head, head + 8);
    uint32_t crc = libdeflate_crc32(0, head + 4, 4);
    if (size) {  // null data would reset the CRC
        png.insert(png.end(), data, data + size);
        crc = libdeflate_crc32(crc, data, size);
    }
    uint8_t tail[4];
    put_u32(tail, crc);
    png.insert(png.end(), tail, tail + 4);
}

}  // namespace

Result<std::vector<uint8_t>> encode_png(const uint8_t* pixels, uint32_t width, uint32_t height,
                                        size_t stride, PixelFormat format) try {
    if (width == 0 || height == 0 || width > 0x7FFFFFFFu || height > 0x7FFFFFFFu)
        return fail("invalid image dimensions " + std::to_string(width) + " x " + std::to_string(height));
    const size_t row_bytes = size_t(width) * bytes_per_pixel(format);
    if (stride < row_bytes) return fail("row stride is shorter than a row");
    if (row_bytes > (size_t(1) << 30)) return fail("image rows are too long");  // zlib counts in 32 bits

    const size_t rows_per_stripe = std::max<size_t>(1, kStripeBytes / (row_bytes + 1));
    std::vector<Stripe> stripes((height + rows_per_stripe - 1) / rows_per_stripe);
    for (size_t i = 0; i < stripes.size(); ++i) {
        stripes[i].first_row = i * rows_per_stripe;
        stripes[i].row_count = std::min<size_t>(rows_per_stripe, height - stripes[i].first_row);
    }

    std::atomic<size_t> next{0};
    auto work = [&] {
        StripeDeflater deflater;
        for (size_t i; (i = next++) < stripes.size();) {
            try {
                deflater.run(stripes[i], pixels, stride, row_bytes, i + 1 == stripes.size());
            } catch (const std::bad_alloc&) {  // must not escape a thread
                stripes[i].error = "out of memory";
            }
        }
    };
    const unsigned threads = std::clamp<unsigned>(std::thread::hardware_concurrency(), 1, kMaxThreads);
    std::vector<std::thread> helpers;
    helpers.reserve(threads);  // no reallocation (and no throw) while helpers run
    try {
        for (size_t i = 1; i < std::min<size_t>(threads, stripes.size()); ++i) helpers.emplace_back(work);
    } catch (const std::system_error&) {
        // Fewer helpers than wished for; the calling thread does the rest.
    }
    work();
    for (auto& t : helpers) t.join();

    uint32_t adler = 1;
    size_t deflated_size = 0;
    for (const Stripe& s : stripes) {
        if (!s.error.empty()) return fail(s.error);
        const size_t filtered = s.row_count * (row_bytes + 1);
        adler = uint32_t(adler32_combine(adler, s.adler, z_off_t(filtered)));
        deflated_size += s.deflated_size;
    }

    std::vector<uint8_t> png;
    png.reserve(8 + 25 + deflated_size + 12 * (stripes.size() + 3) + 6);
    static constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    png.insert(png.end(), kSignature, kSignature + 8);

    uint8_t ihdr[13];
    put_u32(ihdr, width);
    put_u32(ihdr + 4, height);
    ihdr[8] = uint8_t(8 * bytes_per_sample(format));
    ihdr[9] = png_color_type(format);
    ihdr[10] = ihdr[11] = ihdr[12] = 0;  // deflate, standard filters, no interlace
    append_chunk(png, "IHDR", ihdr, sizeof ihdr);

    // The zlib header (32 KiB window, fastest-level hint) and the Adler-32 trailer
    // get IDAT chunks of their own around one IDAT per stripe.
    static constexpr uint8_t kZlibHeader[2] = {0x78, 0x01};
    append_chunk(png, "IDAT", kZlibHeader, 2);
    for (const Stripe& s : stripes) {
        if (s.deflated_size > 0x7FFFFFFFu) return fail("compressed stripe too large for a PNG chunk");
        append_chunk(png, "IDAT", s.deflated.get(), s.deflated_size);
    }
    uint8_t trailer[4];
    put_u32(trailer, adler);
    append_chunk(png, "IDAT", trailer, 4);
    append_chunk(png, "IEND", nullptr, 0);
    return png;
} catch (const std::bad_alloc&) {
    return fail("out of memory");
}

namespace {

struct SpngFree {
    void operator()(spng_ctx* ctx) const { spng_ctx_free(ctx); }
};

Error spng_error(int rc) { return fail(spng_strerror(rc)); }

}  // namespace

Result<DecodedImage> decode_png(std::span<const uint8_t> bytes) {
    std::unique_ptr<spng_ctx, SpngFree> ctx(spng_ctx_new(0));
    if (!ctx) return fail("out of memory");
    // Ancillary chunks of hostile files must not grow without bound.
    spng_set_chunk_limits(ctx.get(), 16u << 20, 64u << 20);
    if (int rc = spng_set_png_buffer(ctx.get(), bytes.data(), bytes.size())) return spng_error(rc);

    spng_ihdr ihdr{};
    if (int rc = spng_get_ihdr(ctx.get(), &ihdr)) return spng_error(rc);
    spng_trns trns{};
    const bool has_trns = spng_get_trns(ctx.get(), &trns) == 0;
    const bool deep = ihdr.bit_depth == 16;

    // Keep the file's own colour type; palettes and low depths become 8-bit,
    // tRNS becomes an alpha channel. FMT_RAW gives samples big-endian as stored.
    int fmt = SPNG_FMT_RAW;
    int flags = 0;
    PixelFormat format = PixelFormat::rgba8;
    switch (ihdr.color_type) {
        case SPNG_COLOR_TYPE_GRAYSCALE:
            if (has_trns) {
                fmt = deep ? SPNG_FMT_GA16 : SPNG_FMT_GA8, flags = SPNG_DECODE_TRNS;
                format = deep ? PixelFormat::gray_alpha16 : PixelFormat::gray_alpha8;
            } else {
                fmt = deep ? SPNG_FMT_RAW : SPNG_FMT_G8;
                format = deep ? PixelFormat::gray16 : PixelFormat::gray8;
            }
            break;
        case SPNG_COLOR_TYPE_TRUECOLOR:
            if (has_trns) {
                fmt = deep ? SPNG_FMT_RGBA16 : SPNG_FMT_RGBA8, flags = SPNG_DECODE_TRNS;
                format = deep ? PixelFormat::rgba16 : PixelFormat::rgba8;
            } else {
                format = deep ? PixelFormat::rgb16 : PixelFormat::rgb8;
            }
            break;
        case SPNG_COLOR_TYPE_INDEXED:
            fmt = has_trns ? SPNG_FMT_RGBA8 : SPNG_FMT_RGB8;
            flags = has_trns ? SPNG_DECODE_TRNS : 0;
            format = has_trns ? PixelFormat::rgba8 : PixelFormat::rgb8;
            break;
        case SPNG_COLOR_TYPE_GRAYSCALE_ALPHA:
            format = deep ? PixelFormat::gray_alpha16 : PixelFormat::gray_alpha8;
            break;
        default:
            format = deep ? PixelFormat::rgba16 : PixelFormat::rgba8;
            break;
    }

    if (auto size_ok = check_decoded_size(ihdr.width, ihdr.height, bytes_per_pixel(format)); !size_ok)
        return fail(size_ok.error());
    size_t size = 0;
    if (int rc = spng_decoded_image_size(ctx.get(), fmt, &size)) return spng_error(rc);
    if (size != size_t(ihdr.width) * ihdr.height * bytes_per_pixel(format)) return fail("unexpected decoded size");

    DecodedImage image;
    image.width = ihdr.width;
    image.height = ihdr.height;
    image.format = format;
    image.pixels.resize(size);
    if (int rc = spng_decode_image(ctx.get(), image.pixels.data(), size, fmt, flags)) return spng_error(rc);

    // The 16-bit transforms deliver host order; stored samples are big-endian.
    if (std::endian::native == std::endian::little && deep && fmt != SPNG_FMT_RAW)
        for (size_t i = 0; i + 1 < image.pixels.size(); i += 2) std::swap(image.pixels[i], image.pixels[i + 1]);
    return image;
}

}  // namespace pictorn
