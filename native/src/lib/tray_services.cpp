// The system's side of the tray: the image decoder, the capture, the shell and
// the clipboard hand-over at exit. Kept apart so the tray's tests link without codecs.
#include "encode/encoder.h"
#include "lib/capture_trigger.h"
#include "lib/tray.h"
#include "platform/clipboard.h"
#include "platform/shell_open.h"

namespace pictorn {

TrayServices system_tray_services() {
    TrayServices services;
    services.decode_image = [](std::span<const uint8_t> bytes) -> Result<host::RgbaImage> {
        Result<DecodedImage> image = decode_image(bytes);
        if (!image) return fail(image.error());
        return host::RgbaImage{image->width, image->height, to_rgba8(*image)};
    };
    services.begin_capture = [](host::App& app, const AppConfig& config, std::string_view mode) {
        return begin_capture(app, config, mode);
    };
    services.open_local_path = platform::open_local_path;
    services.before_exit = platform::keep_clipboard_after_exit;
    return services;
}

Result<void> setup_tray(host::App& app) { return setup_tray(app, system_tray_services()); }

void on_trigger_capture(host::App& app, const std::shared_ptr<ConfigManager>& config, const nlohmann::json& payload) {
    on_trigger_capture(app, config, payload, system_tray_services());
}

void on_open_screenshot_folder(const std::shared_ptr<ConfigManager>& config, const nlohmann::json& payload) {
    on_open_screenshot_folder(config, payload, system_tray_services());
}

}  // namespace pictorn
