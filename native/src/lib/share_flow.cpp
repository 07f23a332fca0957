#include "lib/share_flow.h"

#include <nlohmann/json.hpp>

#include "lib/save_names.h"
#include "platform/path_rules.h"

namespace pictorn {

namespace {

using nlohmann::ordered_json;

constexpr uint8_t kStagedQuality = 100;

ordered_json text_or_null(const std::optional<std::string>& text) {
    return text ? ordered_json(*text) : ordered_json(nullptr);
}

}  // namespace

std::string share_result_json(const ShareResult& result) {
    ordered_json out;
    out["success"] = result.success;
    out["tempPath"] = text_or_null(result.tempPath);
    out["clipboardCopied"] = result.clipboardCopied;
    out["error"] = text_or_null(result.error);
    out["message"] = text_or_null(result.message);
    return out.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}

Result<void> copy_to_clipboard(std::string_view data_url, const ShareServices& services) {
    Result<DecodedImage> image = services.decode_data_url_image(data_url);
    if (!image) return fail(image.error());
    std::vector<uint8_t> rgba = to_rgba8(std::move(*image));
    Result<std::vector<uint8_t>> png = services.encode_png_rgba(rgba, image->width, image->height);
    if (!png) return fail(png.error());
    return services.write_clipboard_image({image->width, image->height, rgba, *png});
}

Result<std::string> copy_file_path(std::string_view data_url, const ShareServices& services) {
    auto refuse = [&](const std::string& reason) -> Result<std::string> {
        services.warn(std::string("[Share] Warning: ") + kPathCopyFailed + ": " + reason);
        return fail(kPathCopyFailed);
    };
    const Result<std::string> folder = services.staging_folder("shares");
    if (!folder) return refuse(folder.error());
    const std::string name = "pictorn_copy_" + local_time_stamp(services.local_time()) + ".png";
    const std::string path = platform::join_path(*folder, name, services.rules);
    EncodeOutcome staged = services.encode_and_write(path, data_url, "png", kStagedQuality);
    if (!staged.success) return refuse(staged.error.value_or("Failed to write file"));
    (void)services.write_clipboard_text(path);
    return path;
}

ShareResult share_whatsapp(std::string_view data_url, const ShareServices& services) {
    ShareResult result;
    result.clipboardCopied = static_cast<bool>(copy_to_clipboard(data_url, services));

    const Result<std::string> folder = services.staging_folder("");
    if (!folder) {
        result.error = folder.error();
        result.message = kShareFailedMessage;
        return result;
    }
    const std::string path = platform::join_path(*folder, "share.png", services.rules);
    EncodeOutcome staged = services.encode_and_write(path, data_url, "png", kStagedQuality);
    if (!staged.success) {
        result.error = staged.error.value_or(kShareFailedMessage);
        result.message = kShareFailedMessage;
        return result;
    }
    if (!services.open_path(kWhatsAppLink)) (void)services.open_path(kWhatsAppWeb);
    result.success = true;
    result.tempPath = path;
    // Without the clipboard copy the paste hint would be false; the page words its own toast.
    if (result.clipboardCopied) result.message = kShareCopiedMessage;
    return result;
}

}  // namespace pictorn
