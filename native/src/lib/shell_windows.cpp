/*
 * Keeps the settings window reusable: a close request may merely hide it, and a later launch
 * brings it back through show_settings_window. Once a close has gone ahead there is no window to
 * find, and the later launch has no effect here.
 */
#include "lib/shell_windows.h"

#include "config/config_manager.h"

namespace pictorn {

void on_settings_window_event(host::WindowEvent& event, host::Window& window, ConfigManager& config) {
    if (event.kind != host::WindowEvent::Kind::CloseRequested) return;
    if (!config.get().general.closeToTray) return;
    // Set before hiding and regardless of its result, so a failed hide does not let the close
    // through.
    event.prevent_close = true;
    (void)window.hide();
}

void attach_settings_close_rule(const host::WindowPtr& window, std::shared_ptr<ConfigManager> config) {
    // The handler lives inside the window, so it holds the window weakly.
    std::weak_ptr<host::Window> weak = window;
    // The captured shared pointer keeps the configuration alive as long as the handler; the locked
    // pointer does the same for the window during one call.
    window->set_event_handler([weak, config = std::move(config)](host::WindowEvent& event) {
        if (auto held = weak.lock()) on_settings_window_event(event, *held, *config);
    });
}

bool show_settings_window(host::App& app) {
    host::WindowPtr settings = app.find_window(kSettingsLabel);
    if (!settings) return false;
    (void)settings->show();
    (void)settings->unminimize();
    (void)settings->set_focus();
    return true;
}

void on_second_instance(host::App& app, std::vector<std::string>, std::string) {
    if (show_settings_window(app)) (void)app.emit("settings-reopened", nullptr);
}

}  // namespace pictorn
