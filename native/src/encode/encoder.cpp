/*
 * Turns an image held in a data URL into a file of the requested format, and decodes image bytes
 * by their leading signature. The usual path runs from base64 to pixels to encoded bytes, all in
 * memory, and only the finished bytes reach the FileWriter. A failing stage therefore ends the
 * work before the target is written. WebP data meant for a WebP file skips the pixel stages.
 */
#include "encode/encoder.h"

#include <cstring>
#include <filesystem>
#include <new>
#include <system_error>

#include "encode/bmp.h"
#include "encode/data_url.h"
#include "encode/format.h"
#include "encode/jpeg.h"
#include "encode/png.h"
#include "encode/webp.h"
#include "platform/file_replace.h"
#include "platform/files.h"

namespace pictorn {
namespace {

bool starts_with(std::span<const uint8_t> bytes, std::string_view prefix) {
    return bytes.size() >= prefix.size() && std::memcmp(bytes.data(), prefix.data(), prefix.size()) == 0;
}

// Creates missing parent folders (best effort), then puts the whole file in the
// target's place at once: a failed write leaves the previous file as it was.
Result<void> replace_whole_file(const std::string& target, std::string_view bytes) {
    // A name with a NUL byte gets no folders created for it, but still goes to replace_file, whose
    // result is returned.
    if (!platform::has_nul(target)) {
        // Going through u8string makes the path be read as UTF-8 whatever the platform's narrow
        // encoding is.
        const std::filesystem::path path(std::u8string(target.begin(), target.end()));
        // A folder error is dropped because the write that follows decides the outcome.
        std::error_code ignored;
        if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ignored);
    }
    return platform::replace_file(target, bytes);
}

Result<void> write_with(const FileWriter& write, std::string_view target, std::span<const uint8_t> bytes) {
    return write(std::string(target), {reinterpret_cast<const char*>(bytes.data()), bytes.size()});
}

EncodeOutcome failed(std::string error) { return EncodeOutcome{false, std::move(error), 0}; }

// Quality affects only JPEG, which also gets its pixels flattened over white because its encoder
// is handed plain RGB. PNG leaves the switch and is handled at the end.
Result<std::vector<uint8_t>> encode_in_memory(ImageFormat format, const DecodedImage& image, int quality) {
    switch (format) {
        case ImageFormat::jpeg: {
            const std::vector<uint8_t> rgb = flatten_over_white(image);
            auto jpeg = encode_jpeg_rgb(rgb.data(), image.width, image.height, quality);
            if (!jpeg) return fail("JPEG encode error: " + jpeg.error());
            return jpeg;
        }
        case ImageFormat::webp: {
            auto webp = encode_webp_lossless(image);
            if (!webp) return fail("WebP encode error: " + webp.error());
            return webp;
        }
        case ImageFormat::png: break;
    }
    auto png = encode_png(image);
    if (!png) return fail("PNG encode error: " + png.error());
    return png;
}

// Repeats the prefixes of encode_in_memory so that running out of memory reads like any other
// failure of that format; keep the two in step.
const char* format_error_prefix(ImageFormat format) {
    switch (format) {
        case ImageFormat::jpeg: return "JPEG encode error: ";
        case ImageFormat::webp: return "WebP encode error: ";
        case ImageFormat::png: break;
    }
    return "PNG encode error: ";
}

// Large images can exhaust memory; that too is an error value, not an exception.
Result<std::vector<uint8_t>> encode_as(ImageFormat format, const DecodedImage& image, int quality) {
    try {
        return encode_in_memory(format, image, quality);
    } catch (const std::bad_alloc&) {
        return fail(std::string(format_error_prefix(format)) + "out of memory");
    }
}

}  // namespace

// The content decides the decoder, not the media type named in a data URL. The try block spans the
// whole body, so a failed allocation in any decoder called here becomes an error value.
Result<DecodedImage> decode_image(std::span<const uint8_t> bytes) try {
    if (starts_with(bytes, "\x89PNG\r\n\x1a\n")) return decode_png(bytes);
    if (starts_with(bytes, "\xFF\xD8\xFF")) return decode_jpeg(bytes);
    if (has_webp_signature(bytes)) return decode_webp(bytes);
    if (starts_with(bytes, "BM")) return decode_bmp(bytes);
    return fail("The image format could not be determined");
} catch (const std::bad_alloc&) {
    return fail("out of memory");
}

// Base64 errors pass through as they are, while decoder errors gain a prefix, so the message shows
// which stage failed.
Result<DecodedImage> decode_data_url_image(std::string_view data_url) {
    auto bytes = decode_data_url(data_url);
    if (!bytes) return fail(bytes.error());
    auto image = decode_image(*bytes);
    if (!image) return fail("Image decode error: " + image.error());
    return image;
}

EncodeOutcome encode_and_write(std::string_view target_path, std::string_view data_url,
                               std::string_view format_text, std::optional<uint8_t> quality) {
    return encode_and_write(target_path, data_url, format_text, quality, replace_whole_file);
}

EncodeOutcome encode_and_write(std::string_view target_path, std::string_view data_url,
                               std::string_view format_text, std::optional<uint8_t> quality,
                               const FileWriter& write) {
    const ImageFormat format = encoder_format(format_text);

    // A WebP image bound for a WebP file is kept byte for byte.
    if (format == ImageFormat::webp && data_url.find("image/webp") != std::string_view::npos) {
        // The search above looks through the whole URL, payload included, so the signature has to
        // confirm the match. If decoding or the signature fails, control falls through to the
        // general path, which decodes again and reports any error.
        auto bytes = decode_data_url(data_url);
        if (bytes && has_webp_signature(*bytes)) {
            if (auto written = write_with(write, target_path, *bytes); !written)
                return failed("Failed to write WebP file: " + written.error());
            // The size reported is that of the copied bytes; quality plays no part here.
            return EncodeOutcome{true, std::nullopt, bytes->size()};
        }
    }

    auto image = decode_data_url_image(data_url);
    if (!image) return failed(image.error());
    // Without a given quality, 90 is used.
    auto encoded = encode_as(format, *image, quality.value_or(90));
    if (!encoded) return failed(encoded.error());
    // Reached only with a complete encoding in hand, so an encode error leaves the writer
    // uncalled.
    if (auto written = write_with(write, target_path, *encoded); !written)
        return failed("File write error: " + written.error());
    return EncodeOutcome{true, std::nullopt, encoded->size()};
}

}  // namespace pictorn
