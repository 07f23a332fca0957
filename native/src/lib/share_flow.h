#pragma once
// Handing a finished screenshot elsewhere than a chosen file: the clipboard, a
// staged copy whose path goes to the clipboard, and the WhatsApp share.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "encode/image.h"
#include "lib/save_flow.h"
#include "platform/clipboard.h"
#include "result.h"

namespace pictorn {

struct ShareResult {
    bool success = false;
    std::optional<std::string> tempPath;
    bool clipboardCopied = false;
    std::optional<std::string> error;
    std::optional<std::string> message;
};

std::string share_result_json(const ShareResult& result);

// What the share flow takes from the system; tests hand in their own.
struct ShareServices {
    std::function<Result<DecodedImage>(std::string_view data_url)> decode_data_url_image;
    std::function<Result<std::vector<uint8_t>>(const std::vector<uint8_t>& rgba, uint32_t width, uint32_t height)>
        encode_png_rgba;
    std::function<Result<void>(const platform::ClipboardImage& image)> write_clipboard_image;
    std::function<Result<void>(const std::string& text)> write_clipboard_text;
    std::function<bool(const std::string& target)> open_path;
    EncodeAndWrite encode_and_write;
    std::function<platform::LocalTime()> local_time;
    // The private staging folder ("pictorn") or its named subfolder, made ready,
    // or why it cannot be used.
    std::function<Result<std::string>(std::string_view subfolder)> staging_folder;
    // A diagnostic line (standard error) for what a reply does not tell.
    std::function<void(const std::string& line)> warn;
    platform::PathRules rules = platform::native_path_rules();
};

// The decoder, encoder, clipboard and shell of the running system.
ShareServices system_share_services();

inline constexpr const char* kWhatsAppLink = "whatsapp://send";
inline constexpr const char* kWhatsAppWeb = "https://web.whatsapp.com/";
inline constexpr const char* kShareCopiedMessage = "Image copied to clipboard! Paste (Ctrl+V) in WhatsApp";
inline constexpr const char* kShareFailedMessage = "Failed to encode image for sharing";
inline constexpr const char* kPathCopyFailed = "Failed to stage image for path copy";

// The decoded picture, as RGBA, on the clipboard; the decoder's or the clipboard's text on failure.
Result<void> copy_to_clipboard(std::string_view data_url, const ShareServices& services);
// Stages a PNG copy and puts its path on the clipboard; gives that path. Fails
// only with kPathCopyFailed; why the copy could not be staged goes to `warn`.
Result<std::string> copy_file_path(std::string_view data_url, const ShareServices& services);
ShareResult share_whatsapp(std::string_view data_url, const ShareServices& services);

}  // namespace pictorn
