#include "shortcuts/hotkey_consumer.h"

#include "config/config_manager.h"
#include "shortcuts/hook_bindings.h"

namespace pictorn {

std::optional<std::string> capture_mode_for(std::uint32_t id, const HotkeysConfig& hotkeys) {
    switch (id) {
        case HOTKEY_ID_REGION:
        case HOTKEY_ID_CTRL_WIN_S:
            if (hotkeys.captureRegion.enabled) return "region";
            break;
        case HOTKEY_ID_FULLSCREEN:
            if (hotkeys.captureFullscreen.enabled) return "fullscreen";
            break;
        case HOTKEY_ID_WINDOW:
            if (hotkeys.captureWindow.enabled) return "window";
            break;
        default:
            break;
    }
    return std::nullopt;
}

void hotkey_action_consumer(HotkeyReceiver& receiver, std::shared_ptr<ConfigManager> config,
                            const CaptureStarter& start_capture) {
    while (auto id = receiver.receive()) {
        AppConfig fresh = config->get();
        if (auto mode = capture_mode_for(*id, fresh.hotkeys)) start_capture(fresh, *mode);
    }
}

}  // namespace pictorn
