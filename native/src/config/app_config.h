#pragma once
// The configuration record and its defaults. Records are plain values: every
// reader works on its own copy, and any text is a valid field value.
#include <string>

namespace pictorn {

struct GeneralConfig {
    bool startWithWindows = true;
    bool minimizeToTray = true;
    bool closeToTray = true;
    bool showTrayIcon = true;
    bool showNotification = true;
    bool playShutterSound = true;

    bool operator==(const GeneralConfig&) const = default;
};

struct HotkeyItem {
    std::string key;
    bool enabled = true;

    bool operator==(const HotkeyItem&) const = default;
};

struct HotkeysConfig {
    HotkeyItem captureRegion;
    HotkeyItem captureFullscreen;
    HotkeyItem captureWindow;

    bool operator==(const HotkeysConfig&) const = default;
};

struct SaveConfig {
    std::string saveMode;       // "ask" or "desktop"
    std::string desktopFolder;  // target of automatic saves
    std::string format;         // "png", "jpg" or "webp"
    std::string qualityLevel;   // "low", "medium" or "high"

    bool operator==(const SaveConfig&) const = default;
};

struct AppConfig {
    GeneralConfig general;
    HotkeysConfig hotkeys;
    SaveConfig save;

    bool operator==(const AppConfig&) const = default;
};

// Defaults; the desktop folder follows the process environment at the moment
// of the call.
AppConfig default_app_config();
HotkeysConfig default_hotkeys();
SaveConfig default_save_config();

// The same with the desktop folder given.
AppConfig default_app_config(std::string desktop_folder);
SaveConfig default_save_config(std::string desktop_folder);

}  // namespace pictorn
