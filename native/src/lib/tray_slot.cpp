// Placeholders until the tray lands: no icon, listeners that do nothing.
// The tray's own code replaces this file.
#include "lib/tray.h"

namespace pictorn {

Result<void> setup_tray(host::App&) { return {}; }
void on_trigger_capture(host::App&, const std::shared_ptr<ConfigManager>&, const nlohmann::json&) {}
void on_open_screenshot_folder(const std::shared_ptr<ConfigManager>&, const nlohmann::json&) {}

}  // namespace pictorn
