#include "encode/format.h"

namespace pictorn {
namespace {

// ASCII lower-casing decides exactly like Unicode lower-casing here: no
// non-ASCII character lower-cases to a letter of "jpg", "jpeg" or "webp".
std::string lower_ascii(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return out;
}

}  // namespace

ImageFormat encoder_format(std::string_view text) {
    std::string name;
    for (char c : lower_ascii(text))
        if (c != '.') name += c;
    if (name == "jpg" || name == "jpeg") return ImageFormat::jpeg;
    if (name == "webp") return ImageFormat::webp;
    return ImageFormat::png;
}

std::string save_format_name(std::string_view text) {
    std::string name = lower_ascii(text);
    if (name == "jpg" || name == "jpeg") return "jpg";
    if (name == "webp") return "webp";
    return "png";
}

}  // namespace pictorn
