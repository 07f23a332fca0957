/*
 * Turns request paths into the bytes and MIME types of embedded files. A request's URL path is
 * first percent-decoded into a store path, which then serves both as the key for the lookup and as
 * the source of the extension that picks the type. The lookup compares paths as they stand, so the
 * decoded text has to match an entry byte for byte. The functions keep no state between calls.
 */
#include "host/asset_reader.h"

#include <brotli/decode.h>

#include <algorithm>
#include <cctype>
#include <utility>

namespace pictorn::host {

std::optional<std::string> read_asset(const AssetStore& store, std::string_view path) {
    const EmbeddedFile* file = store.find(path);
    if (!file) return std::nullopt;
    BrotliDecoderState* decoder = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
    if (!decoder) return std::nullopt;
    std::string out;
    size_t available_in = file->size;
    const uint8_t* next_in = file->data;
    BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
    char buffer[64 * 1024];
    // The whole compressed file is offered at once, so a request for more input means it is cut
    // short; that ends the loop and counts as damaged.
    while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
        size_t available_out = sizeof buffer;
        uint8_t* next_out = reinterpret_cast<uint8_t*>(buffer);
        result = BrotliDecoderDecompressStream(decoder, &available_in, &next_in, &available_out,
                                               &next_out, nullptr);
        // available_out is what the decoder left unused: with 1000 bytes free of 65536, 64536 are
        // appended.
        out.append(buffer, sizeof buffer - available_out);
    }
    BrotliDecoderDestroyInstance(decoder);
    if (result != BROTLI_DECODER_RESULT_SUCCESS) return std::nullopt;
    return out;
}

namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::optional<std::string> asset_path_for_request(std::string_view url_path) {
    std::string path;
    path.reserve(url_path.size());
    for (size_t i = 0; i < url_path.size(); ++i) {
        char c = url_path[i];
        if (c == '%') {
            // Both digits must lie inside the path: "%4" has size 2 and fails here, "%41" has size
            // 3 and becomes 4 * 16 + 1 = 65, "A".
            if (i + 2 >= url_path.size()) return std::nullopt;
            const int high = hex_value(url_path[i + 1]);
            const int low = hex_value(url_path[i + 2]);
            if (high < 0 || low < 0) return std::nullopt;
            c = static_cast<char>(high * 16 + low);
            i += 2;
        }
        // Checked after decoding, so that "%00" is refused as well as a raw NUL.
        if (c == '\0') return std::nullopt;
        path += c;
    }
    if (path.empty() || path == "/") return std::string("/index.html");
    return path;
}

std::string mime_type_for(std::string_view path) {
    static const std::pair<std::string_view, std::string_view> types[] = {
        {"html", "text/html"},      {"htm", "text/html"},        {"js", "text/javascript"},
        {"mjs", "text/javascript"}, {"css", "text/css"},         {"json", "application/json"},
        {"png", "image/png"},       {"jpg", "image/jpeg"},       {"jpeg", "image/jpeg"},
        {"gif", "image/gif"},       {"webp", "image/webp"},      {"svg", "image/svg+xml"},
        {"ico", "image/x-icon"},    {"wav", "audio/wav"},        {"mp3", "audio/mpeg"},
        {"ogg", "audio/ogg"},       {"woff", "font/woff"},       {"woff2", "font/woff2"},
        {"ttf", "font/ttf"},        {"otf", "font/otf"},         {"txt", "text/plain"},
        {"wasm", "application/wasm"},
    };
    auto slash = path.rfind('/');
    auto dot = path.rfind('.');
    // A dot before the last slash belongs to a folder: "/v1.2/readme" has no extension.
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
        return "application/octet-stream";
    std::string extension(path.substr(dot + 1));
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const auto& [ext, type] : types)
        if (ext == extension) return std::string(type);
    return "application/octet-stream";
}

}  // namespace pictorn::host
