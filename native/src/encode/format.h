#pragma once
// Names of the image file formats.
#include <string>
#include <string_view>

namespace pictorn {

enum class ImageFormat { png, jpeg, webp };

// Format argument of the encoder: lower-cased, every "." removed; "jpg" and
// "jpeg" mean JPEG, "webp" WebP, anything else PNG.
ImageFormat encoder_format(std::string_view text);

// Format names of the save flow: lower-cased (no dot removal, no trimming);
// "jpg"/"jpeg" give "jpg", "webp" gives "webp", anything else "png".
std::string save_format_name(std::string_view text);

}  // namespace pictorn
