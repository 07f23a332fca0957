#pragma once
// The tray icon: a GtkStatusIcon (XEmbed system tray) with its menu on a right
// click and a left double click reported as such. GTK main thread only.
#include <gtk/gtk.h>

#include <optional>

#include "host/host.h"
#include "result.h"

namespace pictorn::host::gtk {

// Fails when the display has no system tray to embed into. The icon then lives
// for the rest of the process.
Result<GtkStatusIcon*> create_status_icon(TrayOptions options);

// The menu that a right click on the icon opens (for tests).
GtkMenu* status_icon_menu(GtkStatusIcon* icon);

// The first picture of GTK's default window icon list, as RGBA.
std::optional<RgbaImage> default_window_icon_image();

}  // namespace pictorn::host::gtk
