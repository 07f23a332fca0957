#pragma once
// Data URL to image file: decode, encode in the target's format, write in one piece.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "encode/image.h"
#include "result.h"

namespace pictorn {

struct EncodeOutcome {
    bool success = false;
    std::optional<std::string> error;  // set exactly when success is false
    uint64_t bytes_written = 0;
};

// PNG, JPEG, WebP or BMP, told by the data's signature; errors carry no prefix.
Result<DecodedImage> decode_image(std::span<const uint8_t> bytes);

// Payload after the first comma, strict base64, then the image. Errors read
// "Base64 decode error: ..." or "Image decode error: ...".
Result<DecodedImage> decode_data_url_image(std::string_view data_url);

// `format` is "png", "jpg", "jpeg" or "webp" in any case, with or without dots
// (others mean PNG); `quality` is the JPEG quality 1..100, 90 when absent.
// The target path is used as given; missing parent folders are created. The file
// is replaced whole: after a failed write the previous file is still there, intact.
EncodeOutcome encode_and_write(std::string_view target_path, std::string_view data_url,
                               std::string_view format, std::optional<uint8_t> quality);

// The same with the file written by `write` (errors as os_error_text texts);
// nothing is created before the image is encoded.
using FileWriter = std::function<Result<void>(const std::string& path, std::string_view bytes)>;
EncodeOutcome encode_and_write(std::string_view target_path, std::string_view data_url,
                               std::string_view format, std::optional<uint8_t> quality, const FileWriter& write);

}  // namespace pictorn
