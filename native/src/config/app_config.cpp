#include "config/app_config.h"

#include <utility>

#include "config/config_location.h"

namespace pictorn {

HotkeysConfig default_hotkeys() {
    return HotkeysConfig{
        HotkeyItem{"PrintScreen", true},
        HotkeyItem{"Ctrl+PrintScreen", true},
        HotkeyItem{"Alt+PrintScreen", true},
    };
}

SaveConfig default_save_config(std::string desktop_folder) {
    return SaveConfig{"ask", std::move(desktop_folder), "png", "medium"};
}

SaveConfig default_save_config() {
    return default_save_config(default_desktop_folder(ConfigEnvironment::of_process()));
}

AppConfig default_app_config(std::string desktop_folder) {
    return AppConfig{GeneralConfig{}, default_hotkeys(),
                     default_save_config(std::move(desktop_folder))};
}

AppConfig default_app_config() {
    return default_app_config(default_desktop_folder(ConfigEnvironment::of_process()));
}

}  // namespace pictorn
