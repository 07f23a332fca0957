/*
 * Builds the pictures, files and folders that the encoder tests share. synthetic_image makes
 * repeatable pixels, while libpng_decode and libpng_encode drive libpng directly, with callbacks
 * that read and write memory. Errors inside libpng jump back to the setjmp of the function that
 * called it, which cleans up and returns. ScratchFolder owns a folder for as long as it lives and
 * removes it afterwards.
 */
#include "test_images.h"

#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>

#include "encode/base64.h"
#include "encode/png.h"

namespace pictorn::test {

DecodedImage synthetic_image(uint32_t width, uint32_t height, PixelFormat format) {
    const unsigned channels = channel_count(format);
    const unsigned sample_bytes = bytes_per_sample(format);
    DecodedImage image{width, height, format, std::vector<uint8_t>(size_t(width) * height * channels * sample_bytes)};
    // Seeding from the size makes repeated calls with the same arguments give the same picture.
    std::mt19937 random(width * 31 + height);
    size_t i = 0;
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            for (unsigned c = 0; c < channels; ++c) {
                uint32_t v;
                // The division rounds down, so a one-row picture has neither flat blocks nor a
                // gradient and is noise throughout. At x = 0 an RGBA pixel in the flat band is 0,
                // 0xFFFF, 0x4000, 0xFFFF.
                if (y < height / 3) v = (x / 16 + c) % 2 ? 0xFFFF : 0x2000 * c;       // flat blocks
                else if (y < 2 * height / 3) v = (y * 1000 + x * 300 * (c + 1)) & 0xFFFF;  // gradient
                else v = random() & 0xFFFF;                                           // noise
                // Samples are computed with 16 bits and stored high byte first; eight-bit formats
                // keep just that high byte, so 0x4000 becomes 64.
                if (sample_bytes == 2) {
                    image.pixels[i++] = uint8_t(v >> 8);
                    image.pixels[i++] = uint8_t(v);
                } else {
                    image.pixels[i++] = uint8_t(v >> 8);
                }
            }
        }
    }
    return image;
}

namespace {

// Borrows the vector, which has to outlive the libpng calls; at is the next byte to hand out.
struct Reader {
    const std::vector<uint8_t>* data;
    size_t at = 0;
};

void read_from_memory(png_structp png, png_bytep out, png_size_t size) {
    auto* r = static_cast<Reader*>(png_get_io_ptr(png));
    // png_error does not return, so the copy below is reached only when enough bytes are left.
    if (r->at + size > r->data->size()) png_error(png, "read past the end");
    std::memcpy(out, r->data->data() + r->at, size);
    r->at += size;
}

void write_to_memory(png_structp png, png_bytep data, png_size_t size) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + size);
}

// libpng requires that its error handler does not return, hence the jump. The message is stored
// first, in the string given when the struct was created.
void error_to_string(png_structp png, png_const_charp message) {
    *static_cast<std::string*>(png_get_error_ptr(png)) = message;
    png_longjmp(png, 1);
}

void ignore_warning(png_structp, png_const_charp) {}

}  // namespace

LibpngImage libpng_decode(const std::vector<uint8_t>& bytes) {
    LibpngImage result;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &result.error, error_to_string, ignore_warning);
    png_infop info = png_create_info_struct(png);
    Reader reader{&bytes};
    // Declared before setjmp, so that the jump back does not pass over its construction and its
    // destructor still runs on return.
    std::vector<png_bytep> rows;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        // Callers take an empty error as success, so a failure must leave some text.
        if (result.error.empty()) result.error = "libpng failed";
        return result;
    }
    png_set_read_fn(png, &reader, read_from_memory);
    png_read_info(png, info);
    result.width = png_get_image_width(png, info);
    result.height = png_get_image_height(png, info);
    result.color_type = png_get_color_type(png, info);
    result.bit_depth = png_get_bit_depth(png, info);
    const size_t row_bytes = png_get_rowbytes(png, info);
    result.pixels.resize(row_bytes * result.height);
    rows.resize(result.height);
    // The row pointers refer into pixels, which must not be resized after this.
    for (uint32_t y = 0; y < result.height; ++y) rows[y] = result.pixels.data() + y * row_bytes;
    png_read_image(png, rows.data());
    // Reading on to the end chunk lets libpng report a file whose tail is missing.
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return result;
}

std::vector<uint8_t> libpng_encode(const uint8_t* pixels, uint32_t width, uint32_t height, int color_type,
                                   int bit_depth, const uint8_t* palette_rgb, int palette_size,
                                   const uint8_t* trns, int trns_size) {
    std::vector<uint8_t> out;
    std::string error;
    std::vector<png_color> palette;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, error_to_string, ignore_warning);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, write_to_memory, nullptr);
    png_set_IHDR(png, info, width, height, bit_depth, color_type, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    for (int i = 0; i < palette_size; ++i)
        palette.push_back({palette_rgb[3 * i], palette_rgb[3 * i + 1], palette_rgb[3 * i + 2]});
    if (palette_size) png_set_PLTE(png, info, palette.data(), palette_size);
    png_color_16 trns_color{};
    // A palette takes one alpha value per entry; the other colour types handled here take a single
    // transparent colour.
    if (trns_size && color_type == PNG_COLOR_TYPE_PALETTE) {
        png_set_tRNS(png, info, trns, trns_size, nullptr);
    } else if (trns_size) {
        // The remainder lets one value serve all three colours: with trns_size 1, both 1 % 1 and 2
        // % 1 are 0.
        trns_color.gray = trns_color.red = uint16_t(trns[0]);
        trns_color.green = uint16_t(trns[1 % trns_size]);
        trns_color.blue = uint16_t(trns[2 % trns_size]);
        png_set_tRNS(png, info, nullptr, 0, &trns_color);
    }
    png_write_info(png, info);
    const int channels = png_get_channels(png, info);
    // Rounded up to whole bytes: two one-bit pixels need (2 + 7) / 8 = 1 byte. The caller's rows
    // must be packed in this way, with no padding between them.
    const size_t row_bytes = (size_t(width) * channels * bit_depth + 7) / 8;
    for (uint32_t y = 0; y < height; ++y) png_write_row(png, pixels + y * row_bytes);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

std::vector<uint8_t> huge_png_header() {
    const uint8_t pixel[4] = {1, 2, 3, 4};
    std::vector<uint8_t> png = *encode_png_rgba(pixel, 1, 1, 4);
    // Width and height, high byte first, follow the 8-byte signature, the 4-byte length and the
    // 4-byte name, hence offset 16. 0x4E20 is 20000.
    const uint8_t size[8] = {0, 0, 0x4E, 0x20, 0, 0, 0x4E, 0x20};
    std::copy(size, size + 8, png.begin() + 16);
    // Without a matching checksum the file could be refused as damaged instead of as too large.
    const uLong crc = crc32(0, png.data() + 12, 17);  // over "IHDR" and its data
    for (int i = 0; i < 4; ++i) png[29 + i] = uint8_t(crc >> (24 - 8 * i));
    return png;
}

// The media type is not compared with the bytes, which lets tests build URLs whose type is wrong.
std::string data_url(std::string_view media_type, const std::vector<uint8_t>& bytes) {
    return "data:" + std::string(media_type) + ";base64," + base64_encode(bytes);
}

// A file that cannot be opened gives an empty vector, the same as an empty file.
std::vector<uint8_t> read_file(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
}

ScratchFolder::ScratchFolder() {
    std::random_device seed;
    path_ = std::filesystem::temp_directory_path() / ("pictorn-encode-" + std::to_string(seed()));
    std::filesystem::create_directories(path_);
}

ScratchFolder::~ScratchFolder() {
    std::error_code ignored;
    // A test may have taken permissions away, and the folder cannot be emptied without them. The
    // error_code overloads keep a failure from throwing out of the destructor.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
}

}  // namespace pictorn::test
