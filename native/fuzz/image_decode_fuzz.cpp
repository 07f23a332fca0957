// The image decoder's public entry for PNG, JPEG, WebP and BMP: a decoded image
// has a size and exactly the pixel bytes its header promises, within the limit.
#include <cstddef>
#include <cstdint>
#include <span>

#include "encode/encoder.h"
#include "encode/image.h"
#include "fuzz_check.h"

using namespace pictorn;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Result<DecodedImage> image = decode_image(std::span<const uint8_t>(data, size));
    if (!image) {
        FUZZ_CHECK(!image.error().empty());
        return 0;
    }
    FUZZ_CHECK(image->width > 0 && image->height > 0);
    const uint64_t expected = uint64_t{image->width} * image->height * bytes_per_pixel(image->format);
    FUZZ_CHECK(image->pixels.size() == expected);
    FUZZ_CHECK(expected <= kMaxDecodedBytes);
    FUZZ_CHECK(to_rgba8(*image).size() == uint64_t{image->width} * image->height * 4);
    return 0;
}
