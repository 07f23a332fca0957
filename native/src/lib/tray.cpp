/*
 * Builds the tray icon with its menu and turns clicks into work. Capture and folder items only
 * emit application events; the listeners at the end of the code receive them, read the current
 * configuration and then start the capture or open the folder. Settings and exit are handled
 * directly. Decoding, capturing and folder opening go through TrayServices, so they can be
 * replaced.
 */
#include "lib/tray.h"

#include "config/config_manager.h"
#include "lib/shell_windows.h"
#include "platform/files.h"

namespace pictorn {

// The ids must equal the strings compared in handle_tray_menu_event, where an unknown id is
// silently ignored. The third field marks a separator.
std::vector<host::TrayMenuEntry> tray_menu_entries() {
    return {
        {"capture_region", "Capture Region (PrtSc)", false},
        {"capture_fullscreen", "Capture Full Screen (Ctrl+PrtSc)", false},
        {"capture_window", "Capture Active Window (Alt+PrtSc)", false},
        {"", "", true},
        {"open_folder", "Open Screenshot Folder", false},
        {"open_settings", "Settings", false},
        {"", "", true},
        {"exit_app", "Exit pictorn", false},
    };
}

Result<void> setup_tray(host::App& app, const TrayServices& services) {
    host::TrayOptions options;
    options.id = kTrayId;
    options.tooltip = kTrayTooltip;
    // A decoding error is not reported by itself: the window icon takes over, and setup fails only
    // when that is missing too.
    Result<host::RgbaImage> decoded = services.decode_image(tray_icon_png());
    if (decoded) {
        options.image = std::move(*decoded);
    } else if (auto fallback = app.default_window_icon()) {
        options.image = std::move(*fallback);
    } else {
        return fail(kTrayIconMissing);
    }
    options.menu = tray_menu_entries();
    options.menu_on_left_click = false;
    // The services are copied into the callback because the caller may pass a temporary, gone by
    // the first click. The application is held by reference and must outlive the tray.
    options.on_menu = [&app, services](const std::string& item_id) { handle_tray_menu_event(app, item_id, services); };
    options.on_icon = [&app](const host::TrayIconEvent& event) { handle_tray_icon_event(app, event); };
    return app.create_tray(std::move(options));
}

void handle_tray_menu_event(host::App& app, std::string_view item_id, const TrayServices& services) {
    if (item_id == "exit_app") {
        // Calling an empty std::function throws, hence the test. The hook has to run before the
        // exit is requested.
        if (services.before_exit) services.before_exit();
        app.exit(0);
    } else if (item_id == "open_folder") {
        (void)app.emit("open-screenshot-folder", nullptr);
    } else if (item_id == "open_settings") {
        if (show_settings_window(app)) (void)app.emit("settings-reopened", nullptr);
    } else if (item_id == "capture_region") {
        (void)emit_trigger_capture(app, "region");
    } else if (item_id == "capture_fullscreen") {
        (void)emit_trigger_capture(app, "fullscreen");
    } else if (item_id == "capture_window") {
        (void)emit_trigger_capture(app, "window");
    }
}

void handle_tray_icon_event(host::App& app, const host::TrayIconEvent& event) {
    if (event.kind == host::TrayIconEvent::Kind::DoubleClick && event.button == host::TrayIconEvent::Button::Left)
        (void)emit_trigger_capture(app, "region");
}

Result<void> emit_trigger_capture(host::App& app, std::string_view mode) {
    return app.emit("trigger-capture", nlohmann::json(std::string(mode)));
}

void on_trigger_capture(host::App& app, const std::shared_ptr<ConfigManager>& config, const nlohmann::json& payload,
                        const TrayServices& services) {
    // A payload that is not a string, such as null, means "region"; a string is passed on
    // unchecked.
    const std::string mode = payload.is_string() ? payload.get<std::string>() : "region";
    const AppConfig copy = config->get();
    (void)services.begin_capture(app, copy, mode);
}

void on_open_screenshot_folder(const std::shared_ptr<ConfigManager>& config, const nlohmann::json&,
                               const TrayServices& services) {
    const std::string folder = config->get().save.desktopFolder;
    if (platform::has_nul(folder)) return;  // names no folder; the menu item has nowhere to say so
    // Creating the folder first lets a configured but missing one open; a failure is ignored
    // because the directory test below decides.
    if (!folder.empty()) (void)platform::create_folders(folder);
    // Only a folder, and only as a path: stored text that reads as an address or
    // names a program must not reach its handler.
    if (platform::is_directory(folder)) (void)services.open_local_path(folder);
}

}  // namespace pictorn
