#include "encode/webp.h"

#include <webp/decode.h>
#include <webp/encode.h>

#include <cstring>

namespace pictorn {
namespace {

const char* status_text(VP8StatusCode status) {
    switch (status) {
        case VP8_STATUS_OUT_OF_MEMORY: return "out of memory";
        case VP8_STATUS_INVALID_PARAM: return "invalid parameter";
        case VP8_STATUS_BITSTREAM_ERROR: return "bitstream error";
        case VP8_STATUS_UNSUPPORTED_FEATURE: return "unsupported feature";
        case VP8_STATUS_SUSPENDED: return "decoding suspended";
        case VP8_STATUS_USER_ABORT: return "decoding aborted";
        case VP8_STATUS_NOT_ENOUGH_DATA: return "not enough data (truncated file)";
        default: return "unknown error";
    }
}

const char* encode_error_text(WebPEncodingError error) {
    switch (error) {
        case VP8_ENC_ERROR_OUT_OF_MEMORY: return "out of memory";
        case VP8_ENC_ERROR_BITSTREAM_OUT_OF_MEMORY: return "out of memory while flushing the bitstream";
        case VP8_ENC_ERROR_NULL_PARAMETER: return "a required parameter is missing";
        case VP8_ENC_ERROR_INVALID_CONFIGURATION: return "invalid configuration";
        case VP8_ENC_ERROR_BAD_DIMENSION: return "image dimensions are outside the WebP limits";
        case VP8_ENC_ERROR_PARTITION0_OVERFLOW: return "partition 0 overflow";
        case VP8_ENC_ERROR_PARTITION_OVERFLOW: return "partition overflow";
        case VP8_ENC_ERROR_BAD_WRITE: return "write error";
        case VP8_ENC_ERROR_FILE_TOO_BIG: return "file too big";
        case VP8_ENC_ERROR_USER_ABORT: return "encoding aborted";
        default: return "unknown error";
    }
}

}  // namespace

bool has_webp_signature(std::span<const uint8_t> bytes) {
    return bytes.size() >= 12 && std::memcmp(bytes.data(), "RIFF", 4) == 0 &&
           std::memcmp(bytes.data() + 8, "WEBP", 4) == 0;
}

Result<DecodedImage> decode_webp(std::span<const uint8_t> bytes) {
    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config)) return fail("incompatible libwebp version");
    if (VP8StatusCode s = WebPGetFeatures(bytes.data(), bytes.size(), &config.input); s != VP8_STATUS_OK)
        return fail(status_text(s));
    if (config.input.has_animation) return fail("animated WebP images are not supported");

    const bool alpha = config.input.has_alpha;
    const unsigned channels = alpha ? 4 : 3;
    if (auto ok = check_decoded_size(config.input.width, config.input.height, channels); !ok)
        return fail(ok.error());

    DecodedImage image{uint32_t(config.input.width), uint32_t(config.input.height),
                       alpha ? PixelFormat::rgba8 : PixelFormat::rgb8, {}};
    image.pixels.resize(size_t(image.width) * image.height * channels);
    config.output.colorspace = alpha ? MODE_RGBA : MODE_RGB;
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = image.pixels.data();
    config.output.u.RGBA.stride = int(image.width * channels);
    config.output.u.RGBA.size = image.pixels.size();
    VP8StatusCode status = WebPDecode(bytes.data(), bytes.size(), &config);
    WebPFreeDecBuffer(&config.output);
    if (status != VP8_STATUS_OK) return fail(status_text(status));
    return image;
}

Result<std::vector<uint8_t>> encode_webp_lossless(const DecodedImage& image) {
    WebPConfig config;
    if (!WebPConfigInit(&config)) return fail("incompatible libwebp version");
    config.lossless = 1;
    config.exact = 1;  // keep the colour of fully transparent pixels: lossless means lossless
    config.method = 1;  // measured on screenshots: 0.6x the default time, 1.2x its size
    config.quality = 50;

    WebPPicture picture;
    if (!WebPPictureInit(&picture)) return fail("incompatible libwebp version");
    picture.use_argb = 1;
    picture.width = int(image.width);
    picture.height = int(image.height);

    int imported = 0;
    if (image.format == PixelFormat::rgb8) {
        imported = WebPPictureImportRGB(&picture, image.pixels.data(), int(image.width * 3));
    } else {
        const std::vector<uint8_t> rgba = to_rgba8(image);
        imported = WebPPictureImportRGBA(&picture, rgba.data(), int(image.width * 4));
    }
    if (!imported) {
        Result<std::vector<uint8_t>> error = fail(encode_error_text(picture.error_code));
        WebPPictureFree(&picture);
        return error;
    }

    WebPMemoryWriter writer;
    WebPMemoryWriterInit(&writer);
    picture.writer = WebPMemoryWrite;
    picture.custom_ptr = &writer;
    const bool ok = WebPEncode(&config, &picture);
    const WebPEncodingError error = picture.error_code;
    WebPPictureFree(&picture);
    if (!ok) {
        WebPMemoryWriterClear(&writer);
        return fail(encode_error_text(error));
    }
    std::vector<uint8_t> out(writer.mem, writer.mem + writer.size);
    WebPMemoryWriterClear(&writer);
    return out;
}

}  // namespace pictorn
