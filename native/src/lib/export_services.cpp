// The system's side of the save and share flows: clock, codecs, clipboard and
// shell. Kept apart from the flows so that their tests link without codecs.
#include <chrono>

#include "diagnostics.h"
#include "encode/encoder.h"
#include "encode/png.h"
#include "lib/save_flow.h"
#include "lib/share_flow.h"
#include "platform/clipboard.h"
#include "platform/files.h"
#include "platform/shell_open.h"
#include "platform/staging.h"

namespace pictorn {

namespace {

uint64_t unix_time_ms() {
    auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count();
    return ms > 0 ? static_cast<uint64_t>(ms) : 0;
}

EncodeOutcome system_encode_and_write(std::string_view path, std::string_view data_url, std::string_view format,
                                      std::optional<uint8_t> quality) {
    return encode_and_write(path, data_url, format, quality);
}

}  // namespace

SaveServices system_save_services() {
    SaveServices services;
    services.local_time = platform::local_time_now;
    services.now_ms = unix_time_ms;
    services.encode_and_write = system_encode_and_write;
    services.rules = platform::native_path_rules();
    return services;
}

ShareServices system_share_services() {
    ShareServices services;
    services.decode_data_url_image = [](std::string_view data_url) { return decode_data_url_image(data_url); };
    services.encode_png_rgba = [](const std::vector<uint8_t>& rgba, uint32_t width, uint32_t height) {
        return encode_png_rgba(rgba.data(), width, height, size_t(width) * 4);
    };
    services.write_clipboard_image = platform::write_clipboard_image;
    services.write_clipboard_text = platform::write_clipboard_text;
    services.open_path = platform::open_path;
    services.local_time = platform::local_time_now;
    // Staged copies go to the user's private folder and never through a link.
    services.encode_and_write = [](std::string_view path, std::string_view data_url, std::string_view format,
                                   std::optional<uint8_t> quality) {
        return encode_and_write(path, data_url, format, quality, platform::write_staged_file);
    };
    services.staging_folder = platform::staging_folder;
    services.warn = warn_on_stderr;
    services.rules = platform::native_path_rules();
    return services;
}

}  // namespace pictorn
