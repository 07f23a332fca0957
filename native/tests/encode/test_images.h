#pragma once
// Helpers of the codec tests: synthetic images, an independent libpng reader,
// data URLs and a scratch folder.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "encode/image.h"

namespace pictorn::test {

// Flat areas, a gradient, sharp edges and some noise, like a screen.
DecodedImage synthetic_image(uint32_t width, uint32_t height, PixelFormat format);

struct LibpngImage {
    uint32_t width = 0;
    uint32_t height = 0;
    int color_type = -1;
    int bit_depth = 0;
    std::vector<uint8_t> pixels;  // as stored: no transforms, 16-bit big-endian
    std::string error;            // set when libpng refused the data
};
LibpngImage libpng_decode(const std::vector<uint8_t>& png);

// Writes with libpng at its defaults (for files that our encoder does not make).
std::vector<uint8_t> libpng_encode(const uint8_t* pixels, uint32_t width, uint32_t height, int color_type,
                                   int bit_depth, const uint8_t* palette_rgb = nullptr, int palette_size = 0,
                                   const uint8_t* trns = nullptr, int trns_size = 0);

// A PNG whose header claims 20000 x 20000 RGBA pixels (1.6 GB) and whose data is a stub.
std::vector<uint8_t> huge_png_header();

std::string data_url(std::string_view media_type, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> read_file(const std::filesystem::path& path);

class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    const std::filesystem::path& path() const { return path_; }
    std::string operator/(std::string_view name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

}  // namespace pictorn::test
