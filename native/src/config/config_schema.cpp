#include "config/config_schema.h"

#include "config/app_config.h"

namespace pictorn::config_schema {
namespace {

template <class Owner, auto Field>
void* field_of(void* owner) {
    return &(static_cast<Owner*>(owner)->*Field);
}

constexpr Member general_members[] = {
    {"startWithWindows", Kind::flag, nullptr, field_of<GeneralConfig, &GeneralConfig::startWithWindows>},
    {"minimizeToTray", Kind::flag, nullptr, field_of<GeneralConfig, &GeneralConfig::minimizeToTray>},
    {"closeToTray", Kind::flag, nullptr, field_of<GeneralConfig, &GeneralConfig::closeToTray>},
    {"showTrayIcon", Kind::flag, nullptr, field_of<GeneralConfig, &GeneralConfig::showTrayIcon>},
    {"showNotification", Kind::flag, nullptr, field_of<GeneralConfig, &GeneralConfig::showNotification>},
    {"playShutterSound", Kind::flag, nullptr, field_of<GeneralConfig, &GeneralConfig::playShutterSound>},
};

constexpr Member hotkey_item_members[] = {
    {"key", Kind::text, nullptr, field_of<HotkeyItem, &HotkeyItem::key>},
    {"enabled", Kind::flag, nullptr, field_of<HotkeyItem, &HotkeyItem::enabled>},
};

constexpr Member hotkeys_members[] = {
    {"captureRegion", Kind::record, &hotkey_item, field_of<HotkeysConfig, &HotkeysConfig::captureRegion>},
    {"captureFullscreen", Kind::record, &hotkey_item, field_of<HotkeysConfig, &HotkeysConfig::captureFullscreen>},
    {"captureWindow", Kind::record, &hotkey_item, field_of<HotkeysConfig, &HotkeysConfig::captureWindow>},
};

constexpr Member save_members[] = {
    {"saveMode", Kind::text, nullptr, field_of<SaveConfig, &SaveConfig::saveMode>},
    {"desktopFolder", Kind::text, nullptr, field_of<SaveConfig, &SaveConfig::desktopFolder>},
    {"format", Kind::text, nullptr, field_of<SaveConfig, &SaveConfig::format>},
    {"qualityLevel", Kind::text, nullptr, field_of<SaveConfig, &SaveConfig::qualityLevel>},
};

constexpr Member app_members[] = {
    {"general", Kind::record, &general_config, field_of<AppConfig, &AppConfig::general>},
    {"hotkeys", Kind::record, &hotkeys_config, field_of<AppConfig, &AppConfig::hotkeys>},
    {"save", Kind::record, &save_config, field_of<AppConfig, &AppConfig::save>},
};

}  // namespace

constinit const Record app_config{"AppConfig", app_members};
constinit const Record general_config{"GeneralConfig", general_members};
constinit const Record hotkeys_config{"HotkeysConfig", hotkeys_members};
constinit const Record hotkey_item{"HotkeyItem", hotkey_item_members};
constinit const Record save_config{"SaveConfig", save_members};

std::string expected_text(const Record& record) {
    return "struct " + std::string(record.name);
}

std::string length_text(const Record& record) {
    return expected_text(record) + " with " + std::to_string(record.members.size()) + " elements";
}

}  // namespace pictorn::config_schema
