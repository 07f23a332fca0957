#include <gtk/gtk.h>

#include <vector>

#include "platform/clipboard.h"

namespace pictorn::platform {

namespace {

constexpr const char* kPngTarget = "image/png";

GtkClipboard* system_clipboard() {
    GdkDisplay* display = gdk_display_get_default();
    if (!display) return nullptr;
    return gtk_clipboard_get_for_display(display, GDK_SELECTION_CLIPBOARD);
}

// The PNG bytes the clipboard hands out while this process owns the selection.
struct OfferedPng {
    std::vector<uint8_t> bytes;
};

void serve_png(GtkClipboard*, GtkSelectionData* selection, guint, gpointer data) {
    auto* offered = static_cast<OfferedPng*>(data);
    gtk_selection_data_set(selection, gdk_atom_intern_static_string(kPngTarget), 8,
                           offered->bytes.data(), static_cast<gint>(offered->bytes.size()));
}

void drop_png(GtkClipboard*, gpointer data) { delete static_cast<OfferedPng*>(data); }

}  // namespace

Result<void> write_clipboard_image(const ClipboardImage& image) {
    GtkClipboard* clipboard = system_clipboard();
    if (!clipboard) return fail("Failed to open clipboard: no display");
    if (image.png.empty()) return fail("Failed to write image to clipboard: no image data");
    auto* offered = new OfferedPng{std::vector<uint8_t>(image.png.begin(), image.png.end())};
    GtkTargetEntry targets[] = {{const_cast<gchar*>(kPngTarget), 0, 0}};
    if (!gtk_clipboard_set_with_data(clipboard, targets, 1, serve_png, drop_png, offered)) {
        delete offered;
        return fail("Failed to write image to clipboard");
    }
    gtk_clipboard_set_can_store(clipboard, targets, 1);
    return {};
}

Result<void> write_clipboard_text(const std::string& text) {
    GtkClipboard* clipboard = system_clipboard();
    if (!clipboard) return fail("Failed to open clipboard: no display");
    gtk_clipboard_set_text(clipboard, text.c_str(), static_cast<gint>(text.size()));
    gtk_clipboard_set_can_store(clipboard, nullptr, 0);
    return {};
}

void keep_clipboard_after_exit() {
    if (GtkClipboard* clipboard = system_clipboard()) gtk_clipboard_store(clipboard);
}

}  // namespace pictorn::platform
